#!/usr/bin/python3
"""Writes picture-placeholders.docx beside this script: a certificate whose photo placeholder
(alt text 哦照片哦, a 1 x 1 inch 4 x 4 PNG) stands in a table cell of the body and again in the
header, which also holds 哦名称哦. The fuzz target for documents replays it under every option
(the combined document with pictures among them) and seeds its corpus with it. Standard library
only."""

import os
import struct
import zipfile
import zlib


def png(width, height):
    raw = b"".join(b"\x00" + bytes([200, 30, 30]) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


NAMESPACES = (
    ' xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
    ' xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"'
    ' xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
    ' xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"'
    ' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
)
XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
RELATIONSHIPS = XML + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
TYPES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
IMAGE = f'<Relationship Id="rIdPicture" Type="{TYPES}image" Target="media/placeholder.png"/>'


def drawing(docpr_id):
    return (
        '<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">'
        '<wp:extent cx="914400" cy="914400"/><wp:effectExtent l="0" t="0" r="0" b="0"/>'
        f'<wp:docPr id="{docpr_id}" name="图片 {docpr_id}" descr="哦照片哦"/>'
        '<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr>'
        '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>'
        '<pic:nvPicPr><pic:cNvPr id="0" name="placeholder.png"/><pic:cNvPicPr/></pic:nvPicPr>'
        '<pic:blipFill><a:blip r:embed="rIdPicture"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>'
        '<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm>'
        '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>'
        "</wp:inline></w:drawing></w:r>"
    )


DOCUMENT = (
    f"{XML}<w:document{NAMESPACES}><w:body><w:p><w:r><w:t>证书：哦名称哦</w:t></w:r></w:p>"
    '<w:tbl><w:tblGrid><w:gridCol w:w="3000"/></w:tblGrid><w:tr><w:tc>'
    f"<w:p>{drawing(3)}</w:p></w:tc></w:tr></w:tbl>"
    '<w:sectPr><w:headerReference w:type="default" r:id="rIdHeader"/><w:pgSz w:w="11906" w:h="16838"/>'
    "</w:sectPr></w:body></w:document>"
)
HEADER = f"{XML}<w:hdr{NAMESPACES}><w:p><w:r><w:t>哦名称哦</w:t></w:r></w:p><w:p>{drawing(5)}</w:p></w:hdr>"
CONTENT_TYPES = (
    XML + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/header1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/></Types>'
)

with zipfile.ZipFile(os.path.join(os.path.dirname(os.path.abspath(__file__)), "picture-placeholders.docx"), "w",
                     zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", CONTENT_TYPES)
    z.writestr("_rels/.rels", RELATIONSHIPS + f'<Relationship Id="rId1" Type="{TYPES}officeDocument" '
               'Target="word/document.xml"/></Relationships>')
    z.writestr("word/document.xml", DOCUMENT)
    z.writestr("word/_rels/document.xml.rels", RELATIONSHIPS + IMAGE +
               f'<Relationship Id="rIdHeader" Type="{TYPES}header" Target="header1.xml"/></Relationships>')
    z.writestr("word/header1.xml", HEADER)
    z.writestr("word/_rels/header1.xml.rels", RELATIONSHIPS + IMAGE + "</Relationships>")
    z.writestr("word/media/placeholder.png", png(4, 4))
