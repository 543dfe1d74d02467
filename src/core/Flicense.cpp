/*
 * Builds a fixed-size information dialog and fills in its version and database details each time
 * it is shown. The constructor only lays out the widgets; showEvent centres the dialog on its
 * owner and calls FormShow, which gathers the texts from TDM_p and the two database modules. Each
 * of these modules may be null, and its text is then left blank. If gathering fails with an
 * exception, the message is shown and the dialog closes itself.
 */
#include "core/Flicense.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/DMp.h"
#include "core/Prompter.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "widgets/VCSimplePanel.h"

TF_license *F_license = nullptr;

TF_license::TF_license(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_license"));
    setWindowTitle(QStringLiteral("システム情報"));
    F_license = this;
    setFixedSize(421, 347);

    auto *group = new QGroupBox(QStringLiteral(" システム情報 "), this);
    auto *product = new QLabel(QStringLiteral("Kivuna"), group);
    QFont big = product->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 6);
    product->setFont(big);
    auto *versionCaption = new QLabel(QStringLiteral("Version"), group);
    // Stays visible only if GetProductVersion returns an empty text; otherwise FormShow replaces
    // it.
    L_VERSION = new QLabel(QStringLiteral("1.0.0"), group);
    L_VERSION->setObjectName(QStringLiteral("L_VERSION"));

    Memo1 = new QPlainTextEdit(group);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFixedSize(365, 89);

    // The picture's bevelled panel: a custom bevel of one border strip in
    // mid-grey; the picture aligned to the client area sits inside it.
    VCSimplePanel1 = new TVCSimplePanel(group);
    VCSimplePanel1->setObjectName(QStringLiteral("VCSimplePanel1"));
    VCSimplePanel1->setFixedSize(134, 81);
    TVCBevel *bevel = VCSimplePanel1->Bevel();
    bevel->SetMode(bmCustom);
    bevel->SetBorderWidth(1);
    bevel->SetBorderColor(clMedGray);
    // The top is not among the sides, so the border strip runs only along the bottom, left and
    // right.
    bevel->SetBorderSides(TVCFrameSides{}.With(fsBottom).With(fsLeft).With(fsRight));
    Image1 = new QLabel(QStringLiteral("Kivuna"), VCSimplePanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAutoFillBackground(true);
    QPalette pal = Image1->palette();
    pal.setColor(QPalette::Window, QColor(0xA2, 0x00, 0x51));
    pal.setColor(QPalette::WindowText, Qt::white);
    Image1->setPalette(pal);
    Image1->setFont(big);
    VCSetControlAlign(Image1, alClient);

    auto *maker1 = new QLabel(QStringLiteral("開発・販売"), group);
    auto *maker2 = new QLabel(QStringLiteral("Velhanko"), group);
    Label6 = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:blue\">%1</a>").arg(MakerPage()), group);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    Label6->setCursor(Qt::PointingHandCursor);
    // The label does not open links by itself, it only reports the click. The link passed in is
    // dropped because Label6Click takes the address from MakerPage, the same source the label text
    // uses.
    connect(Label6, &QLabel::linkActivated, this, [this](const QString &) { Label6Click(); });
    auto *credit1 = new QLabel(QStringLiteral("This software uses Qt (The Qt Company) and Firebird."), group);
    auto *credit2 = new QLabel(QStringLiteral("Firebird  https://firebirdsql.org/"), group);

    Button1 = new QPushButton(QStringLiteral("閉じる"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button1, &QPushButton::clicked, this, &TF_license::Button1Click);

    auto *top = new QHBoxLayout;
    top->addWidget(product);
    top->addStretch();
    top->addWidget(versionCaption);
    top->addWidget(L_VERSION);
    auto *makerBox = new QVBoxLayout;
    makerBox->addWidget(maker1);
    makerBox->addWidget(maker2);
    makerBox->addWidget(Label6);
    makerBox->addStretch();
    auto *middle = new QHBoxLayout;
    middle->addWidget(VCSimplePanel1);
    middle->addLayout(makerBox);
    auto *g = new QVBoxLayout(group);
    g->addLayout(top);
    g->addWidget(Memo1, 0, Qt::AlignHCenter);
    g->addLayout(middle);
    g->addWidget(credit1);
    g->addWidget(credit2);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(group);
    lay->addWidget(Button1, 0, Qt::AlignRight);
}

TF_license::~TF_license()
{
    // Leaves the pointer alone when a newer dialog has already taken it over.
    if (F_license == this) F_license = nullptr;
}

QString TF_license::MakerPage() { return QStringLiteral("https://www.velhanko.example/"); }

void TF_license::FormShow()
{
    const QString version = TDM_p::GetProductVersion();
    if (!version.isEmpty()) L_VERSION->setText(version);
    QStringList lines;
    // The caption is added even without the module, so the memo keeps its line and only the name
    // is blank.
    lines << QStringLiteral("会社名：　") + (DM_db_lookup ? DM_db_lookup->KAISYA_NAME() : QString());
    if (DM_p && DM_p->SAMPLE_DATA_FLG) lines << QStringLiteral("（サンプルデータ）");
    // Has to stay ahead of the two lines below, which show the server and ODS versions held in
    // DM_p.
    if (DM_db_m) DM_db_m->GET_FIREBIRD_VERSION();
    lines << QStringLiteral("FB Server：　") + (DM_p ? DM_p->FB_SERVER_VERSION : QString());
    lines << QStringLiteral("ODS：　") + (DM_p ? DM_p->FB_ODS_VERSION : QString());
    Memo1->setPlainText(lines.join('\n'));
}

void TF_license::Label6Click() { QDesktopServices::openUrl(QUrl(MakerPage())); }

void TF_license::showEvent(QShowEvent *e)
{
    // Centres on the owner's frame, title bar included. With a size of 421 x 347 the corner lies
    // 210 left of and 173 above the centre: a centre of (499, 399) puts it at (289, 226). Without
    // an owner the position is not changed here.
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(e);
    // Qt does not support exceptions passing out of an event handler, so a failed database call
    // has to be caught here.
    try {
        FormShow();
    } catch (const std::exception &ex) {
        // A DbError brings its message as text(); for other exceptions what() is read as UTF-8.
        const auto *d = dynamic_cast<const DbError *>(&ex);
        Prompter::error(d ? d->text() : QString::fromUtf8(ex.what()), this);
        // The zero timer lets the current show event finish first, so the dialog is closed from
        // the event loop and not in the middle of being shown.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}
