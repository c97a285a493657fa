/*
 * Builds the About window: a fixed-size modeless dialog with the program icon, the product name in
 * a larger bold font, the version from kVersion and a one-line purpose. The OK button only hides
 * the window, so the same widget can be shown again.
 */
#include "app/about_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/icons.h"
#include "tesserix_version.h"

namespace tsx {

TForm4::TForm4(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(tr("About Tesserix %1").arg(QLatin1String(kVersion)));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(programIcon(QStringLiteral("tesserix")).pixmap(64, 64));
    picture->setFixedSize(64, 64);

    lbproduct = new QLabel(tr("Tesserix"), this);
    lbproduct->setObjectName(QStringLiteral("lbproduct"));
    QFont big = lbproduct->font();
    // Scales whatever point size the label inherits, so the name stays 1.8 times the size of the
    // other labels under any system font.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    lbproduct->setFont(big);
    lbversion = new QLabel(tr("Version %1").arg(QLatin1String(kVersion)), this);
    lbversion->setObjectName(QStringLiteral("lbversion"));
    auto* lbpurpose = new QLabel(tr("Photomosaic builder"), this);
    lbpurpose->setObjectName(QStringLiteral("lbpurpose"));

    btok = new QPushButton(tr("OK"), this);
    btok->setObjectName(QStringLiteral("btok"));
    btok->setDefault(true);
    // The window is hidden, not destroyed, so its labels and button stay valid for the owner.
    connect(btok, &QPushButton::clicked, this, &QWidget::hide);

    auto* texts = new QVBoxLayout;
    texts->addWidget(lbproduct);
    texts->addWidget(lbversion);
    texts->addWidget(lbpurpose);
    texts->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // With SetFixedSize the window always takes the layout's size hint and cannot be resized by
    // the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tsx
