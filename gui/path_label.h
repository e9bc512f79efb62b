#pragma once

#include <QLabel>

namespace vandrel {

// A label of fixed width for a file path: a path too long for it is shown with its beginning
// elided, so the file name stays visible; the whole path is the label's text and tool tip.
class PathLabel : public QLabel {
public:
    explicit PathLabel(QWidget* parent = nullptr);

    // Sets the text and its tool tip.
    void setPath(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vandrel
