/*
 * Switches the program's shared connection to the sample or the company database and brings the
 * rest of the program in line with it. FormCreate prepares the sample's database text while the
 * dialog is built; Button1Click and reject then each set the text, open the connection, refresh
 * the masters and tell the main window, in that order. DM_p and DM_db_m must exist before the
 * dialog is used, while F_main may be null. The two paths differ on failure: OK keeps the dialog
 * open, closing goes ahead regardless.
 */
#include "core/WaitCursor.h"
#include "core/Fdata_change.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "platform/TRegistry.h"

TF_data_change *F_data_change = nullptr;

namespace {

// A DbError carries its own text; for other exceptions what() is read as UTF-8.
QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const DbError *>(&e)) return db->text();
    return QString::fromUtf8(e.what());
}


QLabel *textLines(const QStringList &lines, QWidget *parent)
{
    auto *l = new QLabel(lines.join(QLatin1Char('\n')), parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

TF_data_change::TF_data_change(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_data_change"));
    setWindowTitle(QStringLiteral("データの選択"));
    F_data_change = this;

    GroupBox1 = new QGroupBox(QStringLiteral(" 起動するデータを選択してください "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    RB_SAMPLE = new QRadioButton(QStringLiteral("サンプルデータ(&S)"), GroupBox1);
    RB_SAMPLE->setObjectName(QStringLiteral("RB_SAMPLE"));
    // Both radio buttons share GroupBox1 as parent, so checking one unchecks the other. With one
    // checked from the start, Button1Click needs to test only RB_SAMPLE.
    RB_SAMPLE->setChecked(true);
    RB_DATA = new QRadioButton(QStringLiteral("入力用データ(&N)"), GroupBox1);
    RB_DATA->setObjectName(QStringLiteral("RB_DATA"));

    auto *choices = new QGridLayout(GroupBox1);
    choices->addWidget(RB_SAMPLE, 0, 0, Qt::AlignTop);
    choices->addWidget(new QLabel(QStringLiteral("・・・"), GroupBox1), 0, 1, Qt::AlignTop);
    choices->addWidget(textLines({QStringLiteral("Kivunaの機能を確認するためのサンプルデータです。"),
                                  QStringLiteral("はじめてご利用される場合はこちらで色々な操作を"),
                                  QStringLiteral("体験してみてください。"),
                                  QStringLiteral("※集計日は2014年11月30日に設定されています。")},
                                 GroupBox1),
                       0, 2);
    choices->addWidget(RB_DATA, 1, 0, Qt::AlignTop);
    choices->addWidget(new QLabel(QStringLiteral("・・・"), GroupBox1), 1, 1, Qt::AlignTop);
    choices->addWidget(textLines({QStringLiteral("御社用のデータです。"),
                                  QStringLiteral("サンプルデータでの操作を体験後、"),
                                  QStringLiteral("実際に御社のデータを入力する場合にご使用ください。")},
                                 GroupBox1),
                       1, 2);
    choices->setColumnStretch(2, 1);
    choices->setVerticalSpacing(16);

    CB_NOT = new QCheckBox(QStringLiteral("次回から起動時にこのダイアログを表示しない(&D)"), this);
    CB_NOT->setObjectName(QStringLiteral("CB_NOT"));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CB_NOT);
    bottom->addStretch();
    bottom->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(bottom);
    resize(558, 327);
    // Centres on the owner's top-level window and needs the size set just above. With an owner
    // frame of 1000 by 800 at 0, 0 the centre is 499, 399; a 558 by 327 dialog has its own at 278,
    // 163 and so goes to 221, 236.
    if (owner) move(owner->window()->frameGeometry().center() - rect().center());

    WindowConventions::setKeyPreview(this, true);
    connect(Button1, &QPushButton::clicked, this, &TF_data_change::Button1Click);

    FormCreate();
}

TF_data_change::~TF_data_change()
{
    if (F_data_change == this) F_data_change = nullptr;
}

void TF_data_change::FormCreate()
{
    const QString key = DM_p->RegKey(QStringLiteral("Path"));
    const QString name = QStringLiteral("SAMPLEPath");
    try {
        TRegistry reg;
        reg.OpenKey(key, true);
        SAMPLEPath = reg.ReadString(name);
        // An empty stored path is replaced by the default, which is written back so that the next
        // start finds it.
        if (SAMPLEPath.isEmpty()) {
            SAMPLEPath = TDM_p::DefaultSamplePath();
            reg.WriteString(name, SAMPLEPath);
        }
    } catch (const RegistryError &) {
        // The path is still empty if opening or reading failed, but already holds the default if
        // only the write failed.
        if (SAMPLEPath.isEmpty()) SAMPLEPath = TDM_p::DefaultSamplePath();
    }
    // Stands after the handler so that a stored path and a default are both turned into database
    // text. The registry keeps the plain path.
    SAMPLEPath = DM_p->DatabaseText(SAMPLEPath);
}

void TF_data_change::Button1Click()
{
    WaitCursor busy;
    Connection &c = DM_db_m->SQLC_DB;
    try {
        // The choice made now decides; an earlier failed attempt at the
        // sample does not mark the company's database as the sample.
        DM_p->SAMPLE_DATA_FLG = RB_SAMPLE->isChecked();
        c.setDatabaseText(RB_SAMPLE->isChecked() ? SAMPLEPath : DM_p->DatabaseText());
        c.open();
        // The masters are read again only once the new connection is open, and before the main
        // window is told that its data was replaced.
        DM_db_lookup->Master_Refresh();
        if (F_main) F_main->DataReplaced();
        // The flag is the reverse of the box: ticked means do not show again, so false is stored.
        // Coming last, it stays unchanged when connecting or refreshing fails.
        DM_p->DataSelectFlg = !CB_NOT->isChecked();
        DM_p->WriteFlag(QStringLiteral("Kankyo"), QStringLiteral("DataSelectFlg"), DM_p->DataSelectFlg);
    } catch (const std::exception &e) {
        Prompter::error(errorText(e), this);
        // Returning before accept() lets the user try again or choose the other database.
        return;
    }
    accept();
}

void TF_data_change::reject()
{
    WaitCursor busy;
    Connection &c = DM_db_m->SQLC_DB;
    // Set outside the try block, so the sample mark is gone even if the company's database cannot
    // be opened. An earlier failed OK may have left it set.
    DM_p->SAMPLE_DATA_FLG = false;
    try {
        c.setDatabaseText(DM_p->DatabaseText());
        c.open();
        DM_db_lookup->Master_Refresh();
        if (F_main) F_main->DataReplaced();
    } catch (const std::exception &e) {
        // The dialog closes even after a failure, so the connection is closed and DB_ERROR_FLG
        // records that no database is ready for use.
        c.close();
        DM_p->DB_ERROR_FLG = true;
        Prompter::error(errorText(e), this);
    }
    QDialog::reject();
}
