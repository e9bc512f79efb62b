#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace vandrel {

// The info pane: a read-only log of lines that the user reads, scrolls, selects and copies. The
// lines are held as they are and laid out only while they are shown, so appending costs the same
// whether the pane holds ten lines or a hundred thousand. The text is lines separated by line
// feeds: "a\n" is the line "a" and an empty last line, as in a text document. A line too long for
// the width wraps at a word boundary, or anywhere in a word longer than a line. The scroll bar
// moves a whole line at a time.
class InfoPane : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit InfoPane(QWidget* parent = nullptr);
    ~InfoPane() override;

    // Appends text as it is at the end: its first line continues the last one.
    void appendText(const QString& text);
    // The same for text in UTF-8, as the batch writes it: it is kept so, and converted only
    // where it is shown or copied.
    void appendUtf8(std::string_view text);
    // Puts text before the first line, as a line of its own.
    void prependLine(const QString& text);
    // Removes count lines from the line numbered first (0 is the first line) on.
    void removeLines(qsizetype first, qsizetype count);
    // Deletes the whole text: what is left is one empty line.
    void clear();

    // How many lines the text holds; at least one.
    qsizetype lineCount() const { return static_cast<qsizetype>(lines_.size()); }
    // Line number index, without its line feed.
    QString line(qsizetype index) const;
    // The whole text.
    QString toPlainText() const;
    // The lengths in characters of the lines that line number index is shown as at the
    // current width: one per row of the pane it takes.
    QList<int> shownLengths(qsizetype index) const;

    // The selected text, its lines joined by line feeds; empty when nothing is selected.
    QString selectedText() const;
    void selectAll();
    // Puts the selected text on the clipboard; nothing when nothing is selected.
    void copy();
    // Scrolls so that the last line is in view.
    void scrollToEnd();
    // The menu a right click opens: copy and select all, in the words of Qt's own text boxes.
    // The caller owns it.
    QMenu* createStandardContextMenu();

signals:
    // Text was appended: the lines from line number first on are new, or longer.
    void appended(qsizetype first);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A place in the text: before the character column of line number line.
    struct Spot {
        qsizetype line = 0;
        int column = 0;
        // Defaulted, it brings == with it.
        friend auto operator<=>(const Spot&, const Spot&) = default;
    };
    // A line laid out at the current width, and where its top is in the viewport.
    struct Shown {
        qsizetype index;
        qreal top;
        std::unique_ptr<QTextLayout> layout;
    };

    // Where a line's text is in text_.
    struct Span {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    std::string_view text(Span span) const { return std::string_view(text_).substr(span.start, span.length); }
    const Span& span(qsizetype index) const { return lines_[static_cast<std::size_t>(index)]; }
    // The length of line number index in UTF-16 units, as its places count.
    int length(qsizetype index) const { return static_cast<int>(line(index).size()); }
    // Drops the text of lines that have gone once it outweighs what is left.
    void compact();

    std::unique_ptr<QTextLayout> layOut(qsizetype index) const;
    // The lines in view from the top down, as they are painted.
    std::vector<Shown> shownLines() const;
    // The scroll bar's range: its maximum is the first line of the last viewful.
    void updateRange();
    Spot spotAt(QPoint point) const;
    // Spot moved onto the text once lines may have gone.
    Spot clamped(Spot spot) const;
    bool hasSelection() const { return anchor_ != caret_; }
    void setSelection(Spot anchor, Spot caret);
    // Puts the selected text where a middle click pastes it, on systems that have that.
    void offerSelection();

    // Every line's text in UTF-8, as it was appended, line breaks and all; lines that went
    // leave theirs behind until compact() drops it.
    std::string text_;
    // The bytes of text_ that lines still hold.
    std::size_t held_ = 0;
    std::deque<Span> lines_;
    Spot anchor_;
    Spot caret_;
    bool selecting_ = false;
};

} // namespace vandrel
