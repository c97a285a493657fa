#include "widgets/translation.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>

namespace tsx {

namespace {

const char* const kCoreContext = "Core";

const char* const kCoreTexts[] = {
#include "core_texts.inc"
};

// One conversion of a printf format: where it starts, how long it is, and
// its conversion letter ('%' for a literal percent sign).
struct Conversion {
    qsizetype at = 0;
    qsizetype length = 0;
    QChar letter;
};

std::vector<Conversion> conversions(const QString& format)
{
    std::vector<Conversion> out;
    static const QRegularExpression conversion(QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:hh|h|ll|l|z|j|t|L)?([diuxXofFeEgGcs%])"));
    for (auto it = conversion.globalMatch(format); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.push_back({ m.capturedStart(), m.capturedLength(), m.captured(1).at(0) });
    }
    return out;
}

QString captureFor(QChar letter)
{
    switch (letter.toLatin1()) {
    case 's': return QStringLiteral("(.*?)");
    case 'c': return QStringLiteral("(.)");
    case 'x': case 'X': return QStringLiteral("([0-9A-Fa-f]+)");
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
        return QStringLiteral("(-?[0-9]+(?:[.,][0-9]*)?(?:[eE][-+]?[0-9]+)?|-?nan|-?inf)");
    default: return QStringLiteral("(-?[0-9]+)");
    }
}

// A marked format as a pattern a finished line can be matched against.
struct Pattern {
    const char* source = nullptr;
    QRegularExpression expression;
    QString longestLiteral;  // a line without it cannot match; saves the regex
    qsizetype literalLength = 0;
};

std::vector<Pattern> makePatterns()
{
    std::vector<Pattern> out;
    for (const char* source : kCoreTexts) {
        const QString format = QString::fromUtf8(source);
        const std::vector<Conversion> found = conversions(format);
        const bool takesValues = std::any_of(found.begin(), found.end(), [](const Conversion& c) { return c.letter != QLatin1Char('%'); });
        if (!takesValues)
            continue;  // matched as a whole text
        Pattern p;
        p.source = source;
        QString expression = QStringLiteral("^");
        qsizetype from = 0;
        auto literal = [&](qsizetype to) {
            const QString text = format.mid(from, to - from);
            expression += QRegularExpression::escape(text);
            p.literalLength += text.size();
            if (text.size() > p.longestLiteral.size())
                p.longestLiteral = text;
        };
        for (const Conversion& c : found) {
            literal(c.at);
            if (c.letter == QLatin1Char('%')) {
                expression += QStringLiteral("%");
                ++p.literalLength;
            } else {
                expression += captureFor(c.letter);
            }
            from = c.at + c.length;
        }
        literal(format.size());
        expression += QStringLiteral("$");
        p.expression.setPattern(expression);
        p.expression.setPatternOptions(QRegularExpression::DotMatchesEverythingOption);
        p.expression.optimize();
        out.push_back(std::move(p));
    }
    // the format with the most words of its own says the most about a line
    std::stable_sort(out.begin(), out.end(),
                     [](const Pattern& a, const Pattern& b) { return a.literalLength > b.literalLength; });
    return out;
}

const std::vector<Pattern>& patterns()
{
    static const std::vector<Pattern> all = makePatterns();
    return all;
}

// Puts the values back into a translated format, in the order they came.
QString substitute(const QString& format, const QStringList& values)
{
    QString out;
    qsizetype from = 0;
    int next = 0;
    for (const Conversion& c : conversions(format)) {
        out += format.mid(from, c.at - from);
        if (c.letter == QLatin1Char('%'))
            out += QLatin1Char('%');
        else if (next < values.size())
            out += values[next++];
        else
            out += format.mid(c.at, c.length);
        from = c.at + c.length;
    }
    out += format.mid(from);
    return out;
}

QString translated(const char* source) { return QCoreApplication::translate(kCoreContext, source); }

// The line as one marked text or one marked format; nothing when the
// catalogues have no translation for it.
std::optional<QString> translateWhole(const QString& line)
{
    if (line.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = line.toUtf8();
    const QString exact = translated(utf8.constData());
    if (exact != line)
        return exact;
    for (const Pattern& p : patterns()) {
        if (!line.contains(p.longestLiteral))
            continue;
        const QRegularExpressionMatch m = p.expression.match(line);
        if (!m.hasMatch())
            continue;
        const QString format = translated(p.source);
        if (format == QString::fromUtf8(p.source))
            return std::nullopt;
        QStringList values = m.capturedTexts();
        values.removeFirst();
        // a value may be a marked text itself: "the mosaic", "DIB"
        for (QString& value : values)
            value = translated(value.toUtf8().constData());
        return substitute(format, values);
    }
    return std::nullopt;
}

QString translateLine(const QString& line)
{
    if (line.isEmpty())
        return line;
    const QByteArray utf8 = line.toUtf8();
    if (const QString exact = translated(utf8.constData()); exact != line)
        return exact;
    // "what: why" with both sides known goes first: a format ending in a
    // file name would otherwise take the reason for part of the name
    const QString separator = QStringLiteral(": ");
    for (qsizetype at = line.indexOf(separator); at > 0; at = line.indexOf(separator, at + 1)) {
        const QString tail = line.mid(at + separator.size());
        const QString tailText = translateLine(tail);
        if (tailText == tail)
            continue;
        if (const std::optional<QString> head = translateWhole(line.left(at)))
            return *head + separator + tailText;
    }
    if (std::optional<QString> whole = translateWhole(line))
        return *whole;
    // otherwise either side may be a file name or a library's words
    for (qsizetype at = line.indexOf(separator); at > 0; at = line.indexOf(separator, at + 1)) {
        const QString head = line.left(at);
        const QString tail = line.mid(at + separator.size());
        const std::optional<QString> headText = translateWhole(head);
        const QString tailText = translateLine(tail);
        if (headText || tailText != tail)
            return headText.value_or(head) + separator + tailText;
    }
    // a text followed by the file it is about
    if (line.endsWith(QLatin1Char(')'))) {
        const qsizetype at = line.lastIndexOf(QStringLiteral(" ("));
        if (at > 0)
            if (std::optional<QString> head = translateWhole(line.left(at)))
                return *head + line.mid(at);
    }
    return line;
}

// "de_DE" is looked for as itself and then as "de"; returns the one loaded.
QString loadFor(QTranslator& translator, const QString& prefix, const QString& language, const QString& folder)
{
    if (translator.load(prefix + language, folder))
        return language;
    const qsizetype cut = language.indexOf(QLatin1Char('_'));
    if (cut > 0 && translator.load(prefix + language.left(cut), folder))
        return language.left(cut);
    return {};
}

}  // namespace

QString installTranslations(const QLocale& locale)
{
    QCoreApplication* app = QCoreApplication::instance();
    for (QString language : locale.uiLanguages()) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        // the texts are written in English; a user who puts it before
        // another language gets them as they are
        if (language == QLatin1String("C") || language == QLatin1String("en") || language.startsWith(QLatin1String("en_")))
            return {};
        auto* ours = new QTranslator(app);
        const QString loaded = loadFor(*ours, QStringLiteral("tesserix_"), language, QStringLiteral(":/i18n"));
        if (loaded.isEmpty()) {
            delete ours;
            continue;
        }
        QCoreApplication::installTranslator(ours);
        // the standard dialogs' buttons and the file dialog, from Qt's own catalogue
        auto* qt = new QTranslator(app);
        if (!loadFor(*qt, QStringLiteral("qtbase_"), language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)).isEmpty())
            QCoreApplication::installTranslator(qt);
        else
            delete qt;
        return loaded;
    }
    return {};
}

QString coreText(const QString& english)
{
    if (!english.contains(QLatin1Char('\n')))
        return translateLine(english);
    QStringList lines = english.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = translateLine(line);
    return lines.join(QLatin1Char('\n'));
}

QString coreText(const std::string& english) { return coreText(QString::fromStdString(english)); }

QString coreText(const char* english) { return coreText(QString::fromUtf8(english)); }

}  // namespace tsx
