/*
 * A read-only, selectable text view that holds its lines as byte spans into one UTF-8 string and
 * lays out only the lines on screen. text_ only grows at its end: appendUtf8 extends the last line
 * and opens a new span after each break, prependLine adds its bytes at the end with a span put
 * first, and removeLines only drops spans. held_, the bytes the spans cover, therefore falls
 * behind text_'s size until compact rebuilds it. The vertical scroll bar counts whole lines: its
 * value is the first line shown, and updateRange sets its maximum so the last page is as full as
 * the lines allow. Selection is a pair of Spots, a line and a column in that line's QString, set
 * by the mouse handlers and read by paintEvent, selectedText and the clipboard.
 */
#include "gui/info_pane.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextOption>

#include <algorithm>

namespace vandrel {

namespace {

// Gives the bottom of the last row, which is the whole height of a line laid out by layOut, since
// its rows stack from y = 0.
qreal height_of(const QTextLayout& layout)
{
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.y() + last.height();
}

// Where the next line break in UTF-8 text starts at or after from, and how many bytes it takes:
// what a text document takes for one ("\r\n", a lone "\r", a line feed, the line and paragraph
// separators).
std::pair<std::size_t, std::size_t> next_break(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        switch (text[i]) {
        case '\n':
            return {i, 1};
        case '\r':
            // A "\r" followed by "\n" counts as one break of 2 bytes, so "a\r\nb" gives two lines,
            // not three.
            return {i, i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1};
        case '\xE2':
            // U+2028 and U+2029.
            if (i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
                return {i, 3};
            break;
        default:
            break;
        }
    }
    // npos with length 0 means no break is left; appendUtf8 then adds the rest to the last line.
    return {std::string_view::npos, 0};
}

// Qt's own words for the entries, as a text editor's menu shows them.
QString qt_words(const char* text)
{
    // The lookup uses the context of Qt's text editing control, so an installed Qt translation
    // gives the menu its usual words; without one the English text stays.
    return QCoreApplication::translate("QWidgetTextControl", text);
}

} // namespace

// lines_ starts with one empty line; the pane always holds at least one line, which lineCount,
// clamped and the scroll range rely on.
InfoPane::InfoPane(QWidget* parent) : QAbstractScrollArea(parent), lines_(1)
{
    // Strong focus lets the pane take keyboard focus by click or tab, so the copy and select-all
    // keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The scroll bar counts lines, so one step is one line.
    verticalScrollBar()->setSingleStep(1);
}

InfoPane::~InfoPane() = default;

void InfoPane::appendText(const QString& text)
{
    appendUtf8(text.toStdString());
}

void InfoPane::appendUtf8(std::string_view text)
{
    // The last line grows at the end of text_; only a line put first since sits after it there.
    if (const Span last = lines_.back(); last.start + last.length != text_.size()) {
        // The old copy of the line stays behind as dead bytes, so held_ does not change; compact
        // reclaims them later.
        lines_.back().start = text_.size();
        text_.append(text_, last.start, last.length);
    }
    // This is the index of the line the new text starts on, which is emitted with appended.
    const qsizetype first = lineCount() - 1;
    const std::size_t base = text_.size();
    text_.append(text);
    std::size_t from = 0;
    for (;;) {
        const auto [at, length] = next_break(text, from);
        const std::size_t end = at == std::string_view::npos ? text.size() : at;
        // Example: a last line "ab" and the text "c\nd" give "abc" and a new line "d" starting 2
        // bytes after base; a final break leaves an empty last line.
        lines_.back().length += end - from;
        held_ += end - from;
        if (at == std::string_view::npos)
            break;
        from = at + length;
        // The new span starts after the break's bytes, so breaks stay in text_ but are never part
        // of a line.
        lines_.push_back({base + from, 0});
    }
    // The scroll range depends on how many lines fit on the last page, which new text can change.
    updateRange();
    viewport()->update();
    emit appended(first);
}

void InfoPane::prependLine(const QString& text)
{
    const std::string bytes = text.toStdString();
    // The bytes go to text_'s end while the span goes first, and the text is kept as one line
    // whatever it holds; appendUtf8 later moves the last line to the end before it grows.
    lines_.push_front({text_.size(), bytes.size()});
    text_.append(bytes);
    held_ += bytes.size();
    // Every line moves down one index, so the selection keeps covering the same text.
    for (Spot* spot : {&anchor_, &caret_})
        ++spot->line;
    updateRange();
    viewport()->update();
}

void InfoPane::removeLines(qsizetype first, qsizetype count)
{
    // Clamping makes an out-of-range request remove only the lines that exist, or nothing.
    first = std::clamp<qsizetype>(first, 0, lineCount());
    count = std::clamp<qsizetype>(count, 0, lineCount() - first);
    const auto from = lines_.begin() + first;
    for (auto gone = from; gone != from + count; ++gone)
        held_ -= gone->length;
    lines_.erase(from, from + count);
    // Removing every line leaves one empty line, which keeps the one-line minimum.
    if (lines_.empty())
        lines_.push_back({text_.size(), 0});
    compact();
    for (Spot* spot : {&anchor_, &caret_}) {
        if (spot->line >= first + count)
            spot->line -= count;
        else if (spot->line >= first)
            *spot = {first, 0};
        *spot = clamped(*spot);
    }
    updateRange();
    viewport()->update();
}

void InfoPane::compact()
{
    // The rebuild runs only when dead bytes exceed both the live bytes and 64 KiB: with 1 MiB
    // held, text_ is copied once more than 1 MiB is dead, so copying stays in proportion to the
    // bytes added and dropped.
    if (text_.size() - held_ <= std::max<std::size_t>(held_, std::size_t{1} << 16))
        return;
    std::string kept;
    kept.reserve(held_);
    // Lines are laid back to back in order, so afterwards the last line ends at text_'s end and
    // the next append needs no copy.
    for (Span& span : lines_) {
        const std::size_t start = kept.size();
        kept.append(text(span));
        span.start = start;
    }
    text_ = std::move(kept);
}

void InfoPane::clear()
{
    text_.clear();
    held_ = 0;
    lines_.assign(1, Span{});
    // Both spots go back to the start, as nothing is left to select.
    anchor_ = caret_ = {};
    updateRange();
    viewport()->update();
}

QString InfoPane::line(qsizetype index) const
{
    const std::string_view bytes = text(span(index));
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString InfoPane::toPlainText() const
{
    std::string all;
    all.reserve(held_ + lines_.size());
    // Every break is joined back as a single line feed, whatever kind it was when appended.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            all += '\n';
        all += text(lines_[i]);
    }
    return QString::fromStdString(all);
}

QList<int> InfoPane::shownLengths(qsizetype index) const
{
    // Gives the length, in QString units, of each wrapped row of line index at the viewport's
    // present width.
    const auto layout = layOut(index);
    QList<int> lengths;
    for (int i = 0; i < layout->lineCount(); ++i)
        lengths << layout->lineAt(i).textLength();
    return lengths;
}

QString InfoPane::selectedText() const
{
    // from and to are the ends in text order, whichever way the selection was made.
    const Spot from = std::min(anchor_, caret_);
    const Spot to = std::max(anchor_, caret_);
    if (from == to)
        return {};
    if (from.line == to.line)
        return line(from.line).mid(from.column, to.column - from.column);
    QString selected = line(from.line).mid(from.column);
    for (qsizetype i = from.line + 1; i <= to.line; ++i) {
        selected += u'\n';
        selected += i == to.line ? line(i).left(to.column) : line(i);
    }
    return selected;
}

void InfoPane::selectAll()
{
    // The end spot lies after the last character of the last line.
    setSelection({0, 0}, {lineCount() - 1, length(lineCount() - 1)});
    offerSelection();
}

void InfoPane::copy()
{
    // Without a selection the clipboard is left as it was.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void InfoPane::scrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    // The maximum is the first line of the last page, so this shows the last lines.
    bar->setValue(bar->maximum());
}

std::unique_ptr<QTextLayout> InfoPane::layOut(qsizetype index) const
{
    auto layout = std::make_unique<QTextLayout>(line(index), font());
    QTextOption option;
    // Lines without spaces still wrap, so no row is wider than the viewport.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // Wrapping follows the viewport's present width, which is why a resize redoes the scroll
    // range.
    const qreal width = viewport()->width();
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        // Leading is counted in each row's height, so stacked rows keep the font's line spacing.
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    return layout;
}

std::vector<InfoPane::Shown> InfoPane::shownLines() const
{
    std::vector<Shown> shown;
    const qreal height = viewport()->height();
    const QScrollBar* bar = verticalScrollBar();
    qreal top = 0;
    // The loop starts from the line the scroll bar names and stops once the viewport is full, so
    // only the lines shown are laid out; the last one may be cut off at the bottom.
    for (qsizetype i = bar->value(); i < lineCount() && top < height; ++i) {
        auto layout = layOut(i);
        // own is the line's full wrapped height; example: a 300-pixel last line alone in a
        // 200-pixel pane gets top -100 below, so its last 200 pixels show.
        const qreal own = height_of(*layout);
        // A last line taller than the whole pane shows its end, as everything appended does.
        if (i == lineCount() - 1 && i == bar->maximum() && top == 0 && own > height)
            top = height - own;
        shown.push_back({i, top, std::move(layout)});
        top += own;
    }
    return shown;
}

void InfoPane::updateRange()
{
    const qreal height = viewport()->height();
    qsizetype first = lineCount();
    qreal filled = 0;
    // Counts back from the last line how many whole lines fit in the viewport; first ends as the
    // first of them.
    while (first > 0) {
        const qreal own = height_of(*layOut(first - 1));
        if (filled + own > height)
            break;
        filled += own;
        --first;
    }
    // Example: ten 20-pixel lines in a 100-pixel pane give first 5, range 0-5 and page step 5; if
    // even the last line does not fit, first stays at the line count and the maximum is the last
    // line.
    const qsizetype last_page = std::min(first, lineCount() - 1);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(last_page));
    bar->setPageStep(static_cast<int>(std::max<qsizetype>(1, lineCount() - first)));
}

InfoPane::Spot InfoPane::spotAt(QPoint point) const
{
    const std::vector<Shown> shown = shownLines();
    if (shown.empty())
        return {};
    for (const Shown& s : shown) {
        const QTextLayout& layout = *s.layout;
        // A point below a line goes on to the next line, except past the last line shown, which
        // takes every point below it.
        if (point.y() >= s.top + height_of(layout) && &s != &shown.back())
            continue;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine row = layout.lineAt(i);
            // A point below every row goes to the last row, and one above the top lands in the
            // first row; xToCursor gives the column nearest x.
            if (point.y() < s.top + row.y() + row.height() || i == layout.lineCount() - 1)
                return {s.index, row.xToCursor(point.x())};
        }
    }
    return {};
}

InfoPane::Spot InfoPane::clamped(Spot spot) const
{
    spot.line = std::clamp<qsizetype>(spot.line, 0, lineCount() - 1);
    // The column is clamped to the line as it is now, so a spot kept across a removal or a clear
    // still names a place in the text.
    spot.column = std::clamp<int>(spot.column, 0, length(spot.line));
    return spot;
}

void InfoPane::setSelection(Spot anchor, Spot caret)
{
    anchor_ = clamped(anchor);
    caret_ = clamped(caret);
    viewport()->update();
}

void InfoPane::offerSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The selection clipboard is set only where the platform has one, such as the X11 primary
    // selection.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void InfoPane::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    // Inactive colours apply while the window is not the active one.
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    const Spot from = std::min(anchor_, caret_);
    const Spot to = std::max(anchor_, caret_);
    // A selected line feed is drawn as the width of one space.
    const qreal space = QFontMetricsF(font()).horizontalAdvance(u' ');

    for (const Shown& s : shownLines()) {
        QList<QTextLayout::FormatRange> ranges;
        const bool in_selection = from != to && from.line <= s.index && s.index <= to.line;
        if (in_selection) {
            // Middle lines are selected whole; the first and last lines of the selection are
            // selected from and to their columns.
            const int start = s.index == from.line ? from.column : 0;
            const int end = s.index == to.line ? to.column : length(s.index);
            if (end > start)
                ranges.push_back({start, end - start, selected});
        }
        s.layout->draw(&painter, QPointF(0, s.top), ranges);
        // A selected line feed shows as a space's width after the line.
        if (in_selection && s.index < to.line) {
            const QTextLine last = s.layout->lineAt(s.layout->lineCount() - 1);
            painter.fillRect(QRectF(last.naturalTextWidth(), s.top + last.y(), space, last.height()),
                             selected.background());
        }
    }
}

void InfoPane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width rewraps every line, which changes how many fit on the last page.
    updateRange();
}

void InfoPane::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font or style sheet changes the line heights, and with them the scroll range.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateRange();
}

void InfoPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Spot spot = spotAt(event->position().toPoint());
    // Shift keeps the anchor and moves only the caret, which extends the selection; a plain click
    // collapses it at the point.
    setSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : spot, spot);
    selecting_ = true;
}

void InfoPane::mouseMoveEvent(QMouseEvent* event)
{
    // Moves count only after a left press in the pane and until its release.
    if (!selecting_)
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls the text under the pointer.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // spotAt puts a point outside the text on the first or last line shown, so the caret follows
    // the pointer while the text scrolls.
    setSelection(anchor_, spotAt(point));
}

void InfoPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        offerSelection();
    }
}

void InfoPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Spot spot = spotAt(event->position().toPoint());
    const QString words_of = line(spot.line);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, words_of);
    words.setPosition(spot.column);
    // A position that starts a word starts the selection there; otherwise the word's start is the
    // previous boundary, or 0 when there is none, since toPreviousBoundary then gives -1.
    const qsizetype start = words.isAtBoundary() && words.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)
                                ? words.position()
                                : std::max<qsizetype>(words.toPreviousBoundary(), 0);
    words.setPosition(start);
    // Example: in "abc def", a click at column 5 gives start 4 and end 7, selecting "def".
    const qsizetype end = std::max<qsizetype>(words.toNextBoundary(), start);
    setSelection({spot.line, static_cast<int>(start)}, {spot.line, static_cast<int>(end)});
    offerSelection();
}

void InfoPane::keyPressEvent(QKeyEvent* event)
{
    // Only copy, select all and the jumps to either end are handled here; other keys go to the
    // scroll area's own handling.
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::MoveToStartOfDocument))
        verticalScrollBar()->setValue(0);
    else if (event->matches(QKeySequence::MoveToEndOfDocument))
        scrollToEnd();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

QMenu* InfoPane::createStandardContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* copy_entry = menu->addAction(qt_words("&Copy"), this, [this] { copy(); });
    copy_entry->setShortcut(QKeySequence::Copy);
    // Copy is greyed out while nothing is selected.
    copy_entry->setEnabled(hasSelection());
    menu->addSeparator();
    QAction* all_entry = menu->addAction(qt_words("Select All"), this, [this] { selectAll(); });
    all_entry->setShortcut(QKeySequence::SelectAll);
    return menu;
}

void InfoPane::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is deleted as soon as exec returns, rather than staying a child of the pane.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->exec(event->globalPos());
}

void InfoPane::scrollContentsBy(int, int)
{
    // Scrolling is by whole lines, so nothing is moved by pixels: the next paint reads the scroll
    // bar's value.
    viewport()->update();
}

} // namespace vandrel
