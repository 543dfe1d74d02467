/*
 * Lists the fields of the table named in TABLE_NAME and lets the user pick one. The caller sets
 * TABLE_NAME and LOCATE_CAPTION before showing the dialog, because showEvent loads the list and
 * looks for that caption. Pick only sets COMMIT_FLG and accepts; the result is the current row of
 * the shared column list, so the caller must read it before deleting the dialog, whose destructor
 * closes that list.
 */
#include "records/Fcolumn_list.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/DMp.h"
#include "core/GridLayout.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdblist.h"
#include "platform/TRegistry.h"

TF_column_list *F_column_list = nullptr;

namespace {
const QString kWindowName = QStringLiteral("F_column_list");

QString registryKey()
{
    return (DM_p ? DM_p->REG_KEY : QStringLiteral("\\Software\\Velhanko\\ORVEK")) + QLatin1Char('\\') + kWindowName;
}
} // namespace

TF_column_list::TF_column_list(QWidget *owner) : QDialog(owner, Qt::Tool)
{
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("項目リスト"));
    setMinimumSize(230, 230);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    DBGrid1 = new TMultiTitleDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("行ダブルクリックで書き込みます。"));
    DBGrid1->setWholeRowSelect(true);
    DBGrid1->setAlternateRows(false);
    DBGrid1->setShowGrid(false);
    DBGrid1->installEventFilter(this);
    v->addWidget(DBGrid1, 1);
    auto *sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("SB_SHITA"));
    SB_SHITA = new QLabel(QStringLiteral("行ダブルクリックで書込み"), this);
    SB_SHITA->setAlignment(Qt::AlignCenter);
    sb->addWidget(SB_SHITA, 1);
    v->addWidget(sb);

    if (DM_db_list) {
        DBGrid1->BindDataset(&DM_db_list->CDS_COLUMN_LIST);
        TGridColumn caption(QStringLiteral("COL_CAPTION"), QStringLiteral("項目"));
        caption.Width = 120;
        TGridColumn kubun(QStringLiteral("COL_KUBUN"), QStringLiteral("区分"));
        kubun.Width = 80;
        DBGrid1->setColumns({caption, kubun});
    }
    GridLayout::Load(DBGrid1, kWindowName);
    DBGrid1->applyColorSettings();
    // Only the selected row of the focused grid stands out.
    DBGrid1->setCellStyler([this](const QModelIndex &, TGridCellStyle &st) {
        if (st.current && !st.focused) st.background = DBGrid1->palette().color(QPalette::Base);
    });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { Pick(); });

    // 214 is below the minimum width set above, so Qt makes this 230 by 361.
    resize(214, 361);
    TRegistry reg;
    try {
        if (reg.OpenKey(registryKey(), true)) {
            // All four values are read before any is applied, so a read that throws leaves the
            // size alone and only moves the window to 120, 120.
            const int top = reg.ReadInteger(QStringLiteral("Top"));
            const int left = reg.ReadInteger(QStringLiteral("Left"));
            const int width = reg.ReadInteger(QStringLiteral("Width"));
            const int height = reg.ReadInteger(QStringLiteral("Height"));
            setGeometry(TDM_p::FitPlacement(left, top, width, height, size()));
        }
    } catch (...) {
        move(120, 120);
    }
}

TF_column_list::~TF_column_list()
{
    if (DM_db_list) DM_db_list->CDS_COLUMN_LIST.close();
    TRegistry reg;
    // No exception may leave a destructor, so a placement that cannot be written is dropped.
    try {
        if (reg.OpenKey(registryKey(), true)) {
            const QRect g = geometry();
            reg.WriteInteger(QStringLiteral("Top"), g.top());
            reg.WriteInteger(QStringLiteral("Left"), g.left());
            reg.WriteInteger(QStringLiteral("Width"), g.width());
            reg.WriteInteger(QStringLiteral("Height"), g.height());
        }
    } catch (...) {
    }
    if (F_column_list == this) F_column_list = nullptr;
}

void TF_column_list::A_DATA_OPENExecute()
{
    if (!DM_db_list) return;
    try {
        DM_db_list->openColumnList(TABLE_NAME);
    } catch (const std::exception &e) {
        Prompter::error(QString::fromStdString(e.what()), this);
        return;
    }
    // With 0 or 1 rows the bar stays hidden; from 2 rows on it appears when needed.
    DBGrid1->setVerticalScrollBarPolicy(DM_db_list->CDS_COLUMN_LIST.recordCount() > 1 ? Qt::ScrollBarAsNeeded
                                                                                      : Qt::ScrollBarAlwaysOff);
}

void TF_column_list::showEvent(QShowEvent *e)
{
    // Reset at each showing, so that closing without a pick cannot repeat the answer of an earlier
    // one.
    COMMIT_FLG = false;
    WindowConventions::setShowHint(this, DM_p ? DM_p->SHOW_HINT : true);
    if (!GridLayout::Exists(kWindowName)) TDM_p::GRID_COLWIDTH_CONTROL(DBGrid1, QStringLiteral("COL_CAPTION"), 1);
    A_DATA_OPENExecute();
    if (DM_db_list) {
        Dataset &ds = DM_db_list->CDS_COLUMN_LIST;
        // A caption that matches no field puts the cursor on the first row.
        if (ds.isOpen() && !ds.locate(QStringLiteral("COL_CAPTION"), LOCATE_CAPTION)) ds.first();
    }
    QDialog::showEvent(e);
    DBGrid1->setFocus();
}

void TF_column_list::Pick()
{
    if (!DM_db_list) return;
    const Dataset &ds = DM_db_list->CDS_COLUMN_LIST;
    if (!ds.isOpen() || ds.isEmpty()) return;
    COMMIT_FLG = true;
    accept();
}

// QDialog leads both accept and reject through here, so the column layout is saved whichever way
// the dialog is answered.
void TF_column_list::done(int r)
{
    GridLayout::Save(DBGrid1, kWindowName);
    QDialog::done(r);
}

// Enter picks the row while the grid has the focus. Insert and Ctrl+Delete are swallowed before
// the grid sees them; a plain Delete passes through.
bool TF_column_list::eventFilter(QObject *o, QEvent *e)
{
    if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Pick(); return true;
        case Qt::Key_Insert: return true;
        case Qt::Key_Delete:
            if (k->modifiers() & Qt::ControlModifier) return true;
            break;
        default: break;
        }
    }
    return QDialog::eventFilter(o, e);
}
