// Qt's own texts in Chinese: the text boxes' context menus and the choosers' file dialog, once
// the translations are loaded as the window program loads them.
#include "app/qt_translations.h"
#include "gui/info_pane.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

bool has_chinese(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// The texts of a menu's entries, separators left out.
QStringList entries(QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            out << action->text();
    return out;
}

} // namespace

class QtTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(vandrel::load_qt_translations()); }

    void contextMenusOfTheTextBoxes()
    {
        QLineEdit line;
        vandrel::InfoPane pane;
        const std::unique_ptr<QMenu> line_menu(line.createStandardContextMenu());
        const std::unique_ptr<QMenu> pane_menu(pane.createStandardContextMenu());
        for (QMenu* menu : {line_menu.get(), pane_menu.get()}) {
            const QStringList texts = entries(menu);
            QVERIFY(!texts.isEmpty());
            for (const QString& text : texts)
                QVERIFY2(has_chinese(text), qPrintable(text));
        }
        // An entry's text is followed by its shortcut.
        const QString copy = QCoreApplication::translate("QWidgetTextControl", "&Copy");
        QVERIFY(copy != QStringLiteral("&Copy"));
        QVERIFY2(entries(pane_menu.get()).filter(QRegularExpression(u'^' + QRegularExpression::escape(copy))).size() == 1,
                 qPrintable(entries(pane_menu.get()).join(u'|')));
    }

    void fileDialog()
    {
        // The dialog Qt draws itself, as it is wherever the desktop offers none of its own.
        QFileDialog dialog(nullptr, QStringLiteral("选择文件"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QVERIFY(!buttons->buttons().isEmpty());
        for (const QAbstractButton* button : buttons->buttons())
            QVERIFY2(has_chinese(button->text()), qPrintable(button->text()));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                labels << label->text();
        QVERIFY(!labels.isEmpty());
        for (const QString& text : labels)
            QVERIFY2(has_chinese(text), qPrintable(text));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "test_qt_translations.moc"
