// The windows in German, as under LANGUAGE=de (set for this test), and no
// visible text that bypasses translation.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include "app/about_window.h"
#include "app/missing_colours_window.h"
#include "app/overview_window.h"
#include "app/print_window.h"
#include "app/save_image.h"
#include "app/statistics_window.h"
#include "gui_test_support.h"
#include "raster/errors.h"
#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"
#include "widgets/translation.h"
#include "wizard/wizard_window.h"

using namespace tsx;

namespace {

// The prefix MarkingTranslator puts on every text it translates; collectTexts reports only texts
// that lack it.
const QString kMark = QStringLiteral("\u27ea");

// Marks every text that asks for a translation, so one that did not ask
// shows without the mark.
class MarkingTranslator : public QTranslator {
public:
    // Holds no catalogue but answers every lookup, so it reports itself as not empty.
    bool isEmpty() const override { return false; }
    // Ignores the context, the disambiguation and the count, and returns the mark followed by the
    // source. So every text that went through translation begins with the mark.
    QString translate(const char*, const char* source, const char*, int) const override
    {
        return kMark + QString::fromUtf8(source);
    }
};

// Needs two ASCII letters in a row. For example, "0 x 0" or "24" has no such run and is never
// reported.
bool hasWords(const QString& text) { return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))); }

// Every text a user can read on the widget or action, with where it was met.
void collectTexts(QObject* object, QStringList& out)
{
    // Records the class, the object name with the property, and the text, but only for texts that
    // have words and lack the mark.
    auto add = [&](const QString& where, const QString& text) {
        if (hasWords(text) && !text.startsWith(kMark))
            out << QStringLiteral("%1 %2: \"%3\"").arg(QString::fromLatin1(object->metaObject()->className()),
                                                       object->objectName() + QLatin1Char('.') + where, text);
    };
    if (auto* action = qobject_cast<QAction*>(object)) {
        // A separator has no text to check.
        if (action->isSeparator())
            return;
        add(QStringLiteral("text"), action->text());
        add(QStringLiteral("toolTip"), action->toolTip());
        add(QStringLiteral("statusTip"), action->statusTip());
        // An action is not a widget, so nothing below applies to it.
        return;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    // Any other object without a widget has no text to read.
    if (!widget)
        return;
    // a button never shown, named by its text
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text() == button->objectName())
        return;
    // the digits a spin box shows are its value, not a text
    if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
        return;
    // Only a window's title can be seen. A docked dock widget is not a window, so its title is
    // taken further down.
    if (widget->isWindow())
        add(QStringLiteral("windowTitle"), widget->windowTitle());
    add(QStringLiteral("toolTip"), widget->toolTip());
    add(QStringLiteral("statusTip"), widget->statusTip());
    add(QStringLiteral("accessibleName"), widget->accessibleName());
    if (auto* label = qobject_cast<QLabel*>(widget))
        add(QStringLiteral("text"), label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        add(QStringLiteral("text"), button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        add(QStringLiteral("title"), group->title());
    if (auto* menu = qobject_cast<QMenu*>(widget))
        add(QStringLiteral("title"), menu->title());
    if (auto* dock = qobject_cast<QDockWidget*>(widget))
        add(QStringLiteral("windowTitle"), dock->windowTitle());
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        add(QStringLiteral("placeholderText"), combo->placeholderText());
        // Each entry of a combo box is checked on its own.
        for (int i = 0; i < combo->count(); ++i)
            add(QStringLiteral("item"), combo->itemText(i));
    }
}

// Checks the window itself and then every object below it; findChildren searches the whole tree,
// not only direct children.
QStringList untranslatedTexts(QWidget* window)
{
    QStringList out;
    collectTexts(window, out);
    for (QObject* child : window->findChildren<QObject*>())
        collectTexts(child, out);
    return out;
}

QString menuTitles(QMenuBar* bar)
{
    QStringList titles;
    // The texts of the top-level menus, joined by single spaces.
    for (QAction* action : bar->actions())
        titles << action->text();
    return titles.join(QLatin1Char(' '));
}

// The printf conversions and Qt's %1 markers of a text, in order.
QStringList placeholders(const QString& text)
{
    // Matches either Qt's numbered markers such as %1, or a printf conversion with optional flags,
    // width, precision and length, such as %s, %.1f, %lld or %%. In "12.5 % of cells" the "% " is
    // followed by 'o', which is no conversion letter, so nothing is matched.
    static const QRegularExpression marker(
        QStringLiteral("%(?:[0-9]+|[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:ll|l|z|h)?[diuxXfcs%])"));
    QStringList found;
    // The matches are kept in order, so two texts with the same markers in a different order count
    // as different.
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

}  // namespace

// The German catalogue is installed once in initTestCase for every test; each window test starts
// the program itself, and cleanup ends it.
class TranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // a user who puts English first keeps the texts as written
        QVERIFY(installTranslations(QLocale(QLocale::English, QLocale::UnitedStates)).isEmpty());
        // With nothing loaded, the lookup gives back the source text unchanged.
        QCOMPARE(QCoreApplication::translate("tsx::TForm1", "View"), QStringLiteral("View"));
        // what the program itself does at start, under LANGUAGE=de
        QCOMPARE(installTranslations(), QStringLiteral("de"));
    }

    void cleanup() { testing::endProgram(); }

    void windowsShowGermanMenusAndTexts()
    {
        testing::startProgram();
        // The menu bar's top-level titles, joined by spaces.
        QCOMPARE(menuTitles(testing::Form1->menuBar()), QStringLiteral("Datei Bearbeiten Ansicht Extras Über"));
        QCOMPARE(testing::Form1->CreateNew1->text(), QStringLiteral("&Neues Mosaik erstellen"));
        QCOMPARE(testing::Form1->StopRendering1->text(), QStringLiteral("Zeichnen &anhalten"));
        QCOMPARE(testing::Form1->statusText(0), QStringLiteral("Zellen 0 x 0"));
        // The two spaces on each side of the dashes are part of the title.
        QCOMPARE(testing::Formnew->windowTitle(), QStringLiteral("Tesserix  ----  Hauptbild laden"));
        // the standard buttons come from Qt's own catalogue
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    }

    void coreMessagesAreTranslatedWithTheirValues()
    {
        // a format of the core, its values put back in order
        QCOMPARE(coreText("Cells Count 32 x 16 = 512"), QStringLiteral("Zellenanzahl 32 x 16 = 512"));
        QCOMPARE(coreText("Closest copies: 3 cells apart; 12.5 % of cells have a copy within 4"),
                 QStringLiteral("Nächste Kopien: 3 Zellen auseinander; 12.5 % der Zellen haben eine Kopie im Abstand bis 4"));
        // a file name with the characters of a pattern stays as it is
        const std::string odd = "/tmp/a (1)+[x].png";
        // The characters ( ) + [ ] in the name are kept as they are, not read as a pattern.
        QCOMPARE(coreText(formatMessage(msg::kCannotOpen, odd.c_str()) + ": it does not exist"),
                 QStringLiteral("Datei /tmp/a (1)+[x].png kann nicht geöffnet werden: sie existiert nicht"));
        QCOMPARE(coreText(odd + ": is a folder, not a picture"),
                 QStringLiteral("/tmp/a (1)+[x].png: ist ein Ordner, kein Bild"));
        // values that are marked texts themselves are translated too
        QCOMPARE(coreText("Cannot create file /a.bmp (the mosaic): it is the same file as /a.bmp (the source picture)"),
                 QStringLiteral("Datei /a.bmp kann nicht erstellt werden (das Mosaik): Es ist dieselbe Datei wie /a.bmp (das Quellbild)"));
        // a library's own words after a translated head stay English; each line on its own
        QCOMPARE(coreText("JPEG error #42: Corrupt JPEG data\nThe mosaic could not be drawn"),
                 QStringLiteral("JPEG-Fehler #42: Corrupt JPEG data\nDas Mosaik konnte nicht gezeichnet werden"));
        // A text with no catalogue entry comes back unchanged.
        QCOMPARE(coreText("no such text: anywhere"), QStringLiteral("no such text: anywhere"));
        // and the box an error ends in
        ScriptedDialogs dialogs;
        // The value put into the format is itself a marked text, so the box shows it translated as
        // well.
        reportError(nullptr, std::make_exception_ptr(EInvalidProject(
                                 formatMessage("This is not a valid project file: %s.", "a block length is negative"))));
        QCOMPARE(dialogs.messages.at(0).text,
                 QStringLiteral("Dies ist keine gültige Projektdatei: eine Blocklänge ist negativ."));
    }

    void everyVisibleTextAsksForTranslation()
    {
        MarkingTranslator marking;
        // Installed before startProgram, so the windows are built with marked texts. The most
        // recently installed translator is asked first, so it comes ahead of the German catalogue.
        QCoreApplication::installTranslator(&marking);
        testing::startProgram();
        QStringList missing;
        QList<QWidget*> windows;
        windows << testing::Form1 << testing::Formnew << testing::Form3 << testing::Form4 << testing::Printform
                << testing::Form7 << testing::Form1->findChild<TMissingColours*>();
        // Built directly, because the options dialogs are otherwise only made during a save.
        SaveImageOptionsDialog jpeg(testing::Form1, ImageFileKind::Jpeg, 300);
        SaveImageOptionsDialog tiff(testing::Form1, ImageFileKind::Tiff, 300);
        windows << &jpeg << &tiff;
        for (QWidget* window : windows) {
            QVERIFY(window);
            missing << untranslatedTexts(window);
        }
        // texts the core hands over, shown after an error
        ScriptedDialogs dialogs;
        // Opening a list that does not exist shows a message built by the core, which must also
        // ask for translation.
        testing::Formnew->openImageListFile(QStringLiteral("/nonexistent/list.iml"));
        QCOMPARE(dialogs.messages.size(), size_t(1));
        if (!dialogs.messages[0].text.contains(kMark))
            missing << QStringLiteral("message: ") + dialogs.messages[0].text;
        // Removed before the check, because a failing QVERIFY2 returns from the test at once.
        QCoreApplication::removeTranslator(&marking);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }

    void catalogueIsCompleteAndKeepsMarkers()
    {
        // The catalogues are read from the source tree, not from what was installed.
        const QDir folder(QStringLiteral(TESSERIX_SOURCE_DIR "/translations"));
        const QStringList catalogues = folder.entryList({ QStringLiteral("tesserix_*.ts") });
        QVERIFY(!catalogues.isEmpty());
        QStringList faults;
        for (const QString& name : catalogues) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            QString source;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("source")) {
                    // The source is kept for the translation element that follows it; child
                    // elements' text is included.
                    source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                } else if (xml.name() == QLatin1String("translation")) {
                    const QString type = xml.attributes().value(QLatin1String("type")).toString();
                    const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    // Entries no longer in use are not checked.
                    if (type == QLatin1String("vanished") || type == QLatin1String("obsolete"))
                        continue;
                    auto fault = [&](const char* what) { faults << QStringLiteral("%1: %2: \"%3\" -> \"%4\"").arg(name, QLatin1String(what), source, text); };
                    // The checks are tried in order, and only the first fault of each entry is
                    // recorded. The counts of &, the trailing "..." or ellipsis character, and the
                    // | separators of file filters must match the source.
                    if (type == QLatin1String("unfinished") || text.isEmpty())
                        fault("not translated");
                    else if (placeholders(source) != placeholders(text))
                        fault("placeholders differ");
                    else if (source.count(QLatin1Char('&')) != text.count(QLatin1Char('&')))
                        fault("accelerators differ");
                    else if (source.endsWith(QStringLiteral("...")) != text.endsWith(QStringLiteral("..."))
                             || source.endsWith(QChar(0x2026)) != text.endsWith(QChar(0x2026)))
                        fault("ellipses differ");
                    else if (source.count(QLatin1Char('|')) != text.count(QLatin1Char('|')))
                        fault("file filter parts differ");
                }
            }
            // A broken catalogue fails at once, with the reader's error.
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
