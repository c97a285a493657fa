/*
 * Shows how the session's current job uses its pictures, with the match figures beneath, and saves
 * that statistic as a text file. Start Stats goes through fillStatistics, which asks
 * usageStatistics about the job's settings, its placement grid and the image list's paths. On a
 * self-mosaic it only shows a message. Otherwise it fills the memo and, unless an entry was
 * missing, lets showFigures fill and show the label. Each button handler runs its work inside
 * runGuarded, and Close only hides the window.
 */
#include "app/statistics_window.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <optional>

#include "document/statistics.h"
#include "engine/fidelity.h"
#include "engine/mosaic_job.h"
#include "widgets/dialogs.h"
#include "widgets/translation.h"
#include "document/session.h"

namespace tsx {

// Builds the window from top to bottom: the memo takes all spare height (stretch 1), the figures
// label waits hidden until showFigures, and a panel fixed at 54 pixels holds the three buttons.
TForm7::TForm7(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_session(session)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(tr("Image File Usage Statistic"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // long paths stay on one line; the memo scrolls both ways instead
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(Memo1, 1);

    // beside the memo, so the memo's text (and the file saved from it) stays
    // the statistic alone
    lbfigures = new QLabel(this);
    lbfigures->setObjectName(QStringLiteral("lbfigures"));
    lbfigures->setAccessibleName(tr("Match Figures"));
    lbfigures->setWordWrap(true);
    lbfigures->setContentsMargins(8, 4, 8, 4);
    lbfigures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbfigures->hide();
    column->addWidget(lbfigures);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(54);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Raised);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(8, 8, 8, 8);
    // Adds each button to the panel row in call order, left to right, with autoDefault off so none
    // of them becomes a default button.
    auto button = [&](QPushButton*& target, const char* name, const QString& text) {
        target = new QPushButton(text, Panel1);
        target->setObjectName(QLatin1String(name));
        target->setAutoDefault(false);
        row->addWidget(target);
    };
    button(btgetstat, "btgetstat", tr("Start Stats"));
    button(Button1, "Button1", tr("Save Text File"));
    button(Button2, "Button2", tr("Close"));
    column->addWidget(Panel1);

    connect(btgetstat, &QPushButton::clicked, this, &TForm7::btgetstatClick);
    connect(Button1, &QPushButton::clicked, this, &TForm7::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm7::Button2Click);

    // the client area of a 296 x 341 window with a thin frame and a title bar
    resize(288, 314);
}

void TForm7::btgetstatClick()
{
    runGuarded(this, [&] { fillStatistics(); });
}

void TForm7::Button1Click()
{
    runGuarded(this, [&] { saveText(); });
}

// Hiding rather than closing keeps the memo text and the figures for the next time the window is
// shown.
void TForm7::Button2Click() { hide(); }

void TForm7::fillStatistics()
{
    const MosaicJob& job = m_session.job;
    const UsageStatistics stats = usageStatistics(job.settings, job.placementGrid, m_session.imageList.paths());
    // Returns before the memo is touched, so any text from an earlier run stays as it was.
    if (stats.outcome == UsageStatistics::Outcome::SelfMosaic) {
        showMessage(this, coreText(kSelfMosaicStatsMessage), coreText(kSelfMosaicStatsCaption));
        return;
    }
    QStringList lines;
    lines.reserve(qsizetype(stats.lines.size()));
    for (const std::string& line : stats.lines)
        lines << coreText(QString::fromLocal8Bit(line));
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    // the lines met before a missing entry stay; the message is the error
    if (stats.outcome == UsageStatistics::Outcome::IndexOutOfBounds) {
        // Hidden so that figures from an earlier run do not stand beside statistics that stopped
        // partway.
        lbfigures->hide();
        showMessage(this, coreText(stats.message));
        return;
    }
    // Reached only when the outcome is neither a self-mosaic nor a missing entry.
    showFigures();
}

void TForm7::showFigures()
{
    MosaicJob& job = m_session.job;
    // Stays empty when either the adjusted source or the mosaic raster is empty, and
    // matchFigureLines then receives nullptr and gets no fidelity.
    std::optional<Fidelity> fidelity;
    {
        const TDIB source = adjustedSource(job);
        if (!source.IsEmpty() && !job.mosaicImage.IsEmpty())
            fidelity = mosaicFidelity(job.mosaicImage, source, job.settings.rows, job.settings.cols);
    }
    QStringList lines;
    for (const std::string& line : matchFigureLines(matchFigures(job.settings, job.placementGrid),
                                                    fidelity ? &*fidelity : nullptr))
        lines << coreText(line);
    lbfigures->setText(lines.join(QLatin1Char('\n')));
    lbfigures->show();
}

void TForm7::saveText()
{
    const QString fileName =
        getSaveFileName(this, tr("Save Text File"), tr(kStatsTextFilter),
                        QStringLiteral("txt"));
    // A cancelled dialog gives an empty name, and then nothing is checked or written.
    if (fileName.isEmpty())
        return;
    // encodeName gives the name in the file system's byte encoding.
    const std::string path = QFile::encodeName(fileName).toStdString();
    // QT_TRANSLATE_NOOP only marks the phrase for the "Core" context, and the text goes on
    // untranslated.
    checkSaveTarget(m_session, path, QT_TRANSLATE_NOOP("Core", "the statistic"));
    // Writes the memo as it stands, including any edits the user typed, in the local 8-bit
    // encoding.
    saveTextFile(path, Memo1->toPlainText().toLocal8Bit().toStdString());
}

}  // namespace tsx
