/*
 * Builds the three cross tables, with major categories, minor categories or products as rows and
 * stores as columns, on one shared window class that differs by its row dimension. QueryOf turns
 * conditions into a pivot query, and BuildResult runs it and stores the conditions beside the
 * result. Drills take those stored conditions and add keys for the selected row and store, so they
 * match the table on screen even if the dialog has moved on. Each window has its own dialog and
 * its own global pointer.
 */
#include "analyses/Fcross.h"

#include "analyses/Fcross_sql.h"
#include "core/DMp.h"
#include "core/WindowConventions.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "tallies/ConditionDialog.h"
#include "tallies/PivotModel.h"
#include "tallies/Tally.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

TF_cross_class *F_cross_class = nullptr;
TF_cross_group *F_cross_group = nullptr;
TF_cross_syohin *F_cross_syohin = nullptr;

namespace {
TGridColumn col(const char *field, const QString &title, int width, bool centred = false, bool visible = true)
{
    TGridColumn c(QLatin1String(field), title);
    c.Width = width;
    if (centred) c.Alignment = Qt::AlignHCenter;
    c.TitleAlignment = Qt::AlignHCenter;
    c.Visible = visible;
    return c;
}

// The row's own code and name are shown, while the codes of the categories it belongs to are
// present but hidden (last argument false).
QList<TGridColumn> keyColumns(TRowDim dim)
{
    const QString code = QStringLiteral("コードNo");
    switch (dim) {
    case TRowDim::Group:
        return {col("GROUP_CD", code, 70, true), col("CLASS_CD", QStringLiteral("大分類;コードNo"), 70, true, false),
                col("CLASS_NAME", QStringLiteral("大分類"), 100), col("GROUP_NAME", QStringLiteral("小分類"), 100)};
    case TRowDim::Syohin:
        return {col("SYOHIN_CD", code, 60, true), col("SYOHIN_NAME", QStringLiteral("商品名"), 180),
                col("CLASS_CD", QStringLiteral("大分類;コードNo"), 70, true, false), col("CLASS_NAME", QStringLiteral("大分類"), 100),
                col("GROUP_CD", QStringLiteral("小分類;コードNo"), 70, true, false), col("GROUP_NAME", QStringLiteral("小分類"), 100)};
    default: return {col("CLASS_CD", code, 60, true), col("CLASS_NAME", QStringLiteral("大分類"), 120)};
    }
}

TReportWindow::Def windowDef(TRowDim dim)
{
    TReportWindow::Def d;
    const char *name = dim == TRowDim::Group ? "group" : dim == TRowDim::Syohin ? "syohin" : "class";
    // Fixed words for the start only; ApplyCaptions replaces the captions with the words that the
    // lookup module gives for store and product.
    const QString word = dim == TRowDim::Group ? QStringLiteral("小分類") : dim == TRowDim::Syohin ? QStringLiteral("商品") : QStringLiteral("大分類");
    d.WindowName = QStringLiteral("F_cross_%1").arg(QLatin1String(name));
    // The name in capitals completes the kind, for example CROSS_GROUP, which drills also hand on
    // as their source.
    d.Kind = QStringLiteral("CROSS_%1").arg(QLatin1String(name).toString().toUpper());
    d.Caption = word + QStringLiteral("・部門別集計表");
    d.Title = QStringLiteral("【") + d.Caption + QStringLiteral("】");
    d.MenuCaption = d.Caption + QStringLiteral("(&A)");
    d.TwoGrids = true;
    d.TitleHeight = 30;
    return d;
}

// Without the lookup module the standard words stand in, so captions can be built before it exists
// or after it is gone.
QString tenpoWord() { return DM_db_lookup ? DM_db_lookup->TenpoWord() : QStringLiteral("店舗"); }
QString syohinWord() { return DM_db_lookup ? DM_db_lookup->SyohinWord() : QStringLiteral("商品"); }

// The result of a run with the conditions it was run for, so that drills
// read the conditions of the result they stand on.
class TCrossResult : public TPivotReportResult {
public:
    TCrossResult(std::unique_ptr<TPivotResult> r, const TConditions &c) : TPivotReportResult(std::move(r), 70), Conditions(c) {}
    TConditions Conditions;
};

// Tells which condition row a drill narrows with the key of the selected row.
CondRow rowOf(TRowDim dim)
{
    switch (dim) {
    case TRowDim::Tenpo: return CondRow::Tenpo;
    case TRowDim::Class: return CondRow::Class;
    case TRowDim::Group: return CondRow::Group;
    default: return CondRow::Syohin;
    }
}
} // namespace

// A window clears its global when it goes, also with the window that opened
// it; its dialog goes with it.
TF_cross_class::TF_cross_class(QWidget *owner)
    : TCrossWindow(owner, TRowDim::Class, F_cross_class_sql, DialogRelease(F_cross_class_sql))
{
}
TF_cross_class::~TF_cross_class()
{
    if (F_cross_class == this) F_cross_class = nullptr;
}

TF_cross_group::TF_cross_group(QWidget *owner)
    : TCrossWindow(owner, TRowDim::Group, F_cross_group_sql, DialogRelease(F_cross_group_sql))
{
}
TF_cross_group::~TF_cross_group()
{
    if (F_cross_group == this) F_cross_group = nullptr;
}

TF_cross_syohin::TF_cross_syohin(QWidget *owner)
    : TCrossWindow(owner, TRowDim::Syohin, F_cross_syohin_sql, DialogRelease(F_cross_syohin_sql))
{
}
TF_cross_syohin::~TF_cross_syohin()
{
    if (F_cross_syohin == this) F_cross_syohin = nullptr;
}

// The dialog pointer is copied into m_dialog, so the dialog has to exist before its window is
// constructed; a null pointer only skips the early store columns here.
TCrossWindow::TCrossWindow(QWidget *owner, TRowDim dim, TConditionDialog *dialog, std::function<void()> releaseDialog)
    : TReportWindow(owner, windowDef(dim), std::move(releaseDialog)), m_dim(dim), m_dialog(dialog)
{
    DBGrid1->setTotalsCaptionField(DimNames(dim).name);
    const char *own = dim == TRowDim::Group ? "A_KOSEI_GROUP" : dim == TRowDim::Syohin ? "A_KOSEI_SYOHIN" : "A_KOSEI_CLASS";
    const QString ownCaption = dim == TRowDim::Group ? QStringLiteral("小分類別構成比(&G)")
                               : dim == TRowDim::Syohin ? QStringLiteral("商品別構成比(&S)")
                                                        : QStringLiteral("大分類別構成比(&C)");
    // Menu order: the two compositions, the daily trend, the revenue list.
    A_KOSEI_TENPO = AddDrillAction("A_KOSEI_TENPO", QStringLiteral("店舗別構成比(&T)"), QString(), [this] {
        drill(QStringLiteral("KOSEI_TENPO"), &OPEN_KOSEI_TENPO_FLG, true, false);
    });
    A_KOSEI = AddDrillAction(own, ownCaption, QString(), [this] {
        drill(OwnCompositionTarget(), &OPEN_KOSEI_FLG, false, true);
    });
    A_SUII_D = AddDrillAction("A_SUII_D", QStringLiteral("日次推移(&D)"), QStringLiteral("選択しているセルの日次推移を表示します。"),
                              [this] { drill(QStringLiteral("SUII_D"), &OPEN_SUII_D_FLG, true, true); });
    A_URIAGE = AddDrillAction("A_URIAGE", QStringLiteral("売上明細(&M)"), QStringLiteral("選択しているセルの売上明細を表示します。"),
                              [this] { drill(QStringLiteral("URIAGE"), &OPEN_URIAGE_FLG, true, true); }, true);
    // The tool bar in the menu's order.
    const QList<QAction *> order{A_KOSEI_TENPO, A_KOSEI, A_SUII_D, A_URIAGE};
    // The four actions come off first so that index 2 below counts only the remaining ones.
    for (QAction *a : order) ToolBar1->removeAction(a);
    QAction *after = ToolBar1->actions().value(2);
    // Each insert goes directly before the same action, which keeps the order of the list. With
    // fewer than three actions left, value(2) is null and the inserts append at the end.
    for (QAction *a : order) ToolBar1->insertAction(after, a);
    SetKeyColumns(keyColumns(dim));
    // Has to follow the actions and the key columns, since it sets the texts of the first and the
    // title of the SYOHIN_NAME column.
    ApplyCaptions();
    // The store columns of the dialog's first conditions show from the start.
    if (m_dialog && DM_db_m) {
        try {
            // Reads Current because nothing has been committed yet. QueryOf throws on invalid
            // dates or unknown codes, which is one reason for the try block.
            const TPivotQuery pq = QueryOf(m_dialog->Current());
            ShowColumnsBeforeRun(std::make_unique<TCrossResult>(
                Pivot::ColumnsOnly(pq, Pivot::StoreColumns(DM_db_m->SQLC_DB, pq)), TConditions()));
        } catch (const std::exception &) {
            // Without readable conditions or a database the grid waits for the first run.
        }
    }
}

QString TCrossWindow::OwnCompositionTarget() const
{
    return m_dim == TRowDim::Group ? QStringLiteral("KOSEI_GROUP") : m_dim == TRowDim::Syohin ? QStringLiteral("KOSEI_SYOHIN") : QStringLiteral("KOSEI_CLASS");
}

bool TCrossWindow::EditConditions()
{
    // An editor that is set replaces the dialog altogether. It must fill Committed and
    // HasCommitted itself, as the lines below are skipped and BuildResult refuses to run without
    // them.
    if (ConditionEditor) return ConditionEditor(*this);
    // A cancelled dialog leaves the conditions of the previous commit as they were.
    if (!ExecConditionDialog(m_dialog)) return false;
    Committed = m_dialog->Committed();
    HasCommitted = true;
    return true;
}

TPivotQuery TCrossWindow::QueryOf(const TConditions &in) const
{
    // Works on a copy, so the forced period and the dropped store condition do not reach the
    // caller's conditions.
    TConditions c = in;
    c.periodOn = true;
    // The stores are the columns: a store row never narrows the rows.
    c.tenpo.on = false;
    if (!c.start.isValid() || !c.end.isValid()) throw TPeriodError(QStringLiteral("日付が不正です。"));
    TPivotQuery pq;
    pq.dim = m_dim;
    pq.storeAxis = true;
    pq.amounts = c.value == ValueKind::Amount;
    pq.from = c.start;
    pq.to = c.end;
    const TConditionSql sql = BuildConditionSql(c, QStringLiteral("U"));
    if (!sql.ok) throw DbError(QStringLiteral("条件のコードが登録されていません。"));
    // The text and the values must come from the same condition result, because positional
    // placeholders are matched to the values by order alone.
    pq.filter = {sql.positional(), sql.binds()};
    return pq;
}

std::unique_ptr<TReportResult> TCrossWindow::BuildResult()
{
    if (!HasCommitted) throw TPeriodError(QStringLiteral("条件が指定されていません。"));
    if (!DM_db_m) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    const TPivotQuery pq = QueryOf(Committed);
    // Repeats the two changes that QueryOf makes on its own copy, so that the condition line and
    // the drills describe what the query really ran with. A further change there has to be made
    // here too.
    TConditions c = Committed;
    c.periodOn = true;
    c.tenpo.on = false;
    auto r = std::make_unique<TCrossResult>(Pivot::Run(DM_db_m->SQLC_DB, pq), c);
    r->ConditionLine = TTallyWindow::ConditionLineOf(c);
    return r;
}

TDrillContext TCrossWindow::DrillContext(bool withRow, bool withColumn) const
{
    TDrillContext c;
    c.source = Kind();
    auto *r = dynamic_cast<const TCrossResult *>(Result());
    // Without a result of this kind the context carries only the source, with no conditions,
    // period or keys.
    if (!r) return c;
    const TPivotResult &p = r->Pivot();
    c.conditions = r->Conditions;
    // The amount or quantity choice is not handed on.
    c.conditions.value = ValueKind::Amount;
    c.start = r->Conditions.start;
    c.end = r->Conditions.end;
    const int row = CurrentRow();
    // The totals row stands for no single key, so a drill from it gets no row key and covers every
    // row. The bounds check also covers a grid without a current row.
    if (withRow && row >= 0 && row < p.rowCount() && !p.rows[size_t(row)].totals)
        c.keys.append({rowOf(m_dim), p.rows[size_t(row)].key.toString()});
    const int column = p.periodColumnOf(SelectedFieldName());
    // A negative index means the selected field is no store column, such as a code or name, and no
    // store key is added. A normal cell in a store column thus gives two keys, its row's and its
    // store's, if both are asked for.
    if (withColumn && column >= 0) c.keys.append({CondRow::Tenpo, p.columns[column].key});
    return c;
}

void TCrossWindow::drill(const QString &target, bool *flag, bool withRow, bool withColumn)
{
    if (!Result()) return;
    // The context is taken before the target opens, so it holds the selection as it was when the
    // action was triggered.
    const TDrillContext c = DrillContext(withRow, withColumn);
    // The flag marks this window as the opener only while the target comes
    // up, whatever the outcome.
    struct Mark {
        bool *f;
        ~Mark() { *f = false; }
    } mark{flag};
    *flag = true;
    OpenDrillTarget(target, c);
}

void TCrossWindow::ApplyCaptions()
{
    // Both words come from the lookup module, so each text that contains one is put together again
    // here; with the standard words the class window becomes "大分類・店舗別集計表".
    const QString w = tenpoWord(), p = syohinWord();
    QString caption, rowWord;
    switch (m_dim) {
    case TRowDim::Group:
        caption = QStringLiteral("小分類・") + w + QStringLiteral("別集計表");
        rowWord = QStringLiteral("小分類");
        A_KOSEI->setToolTip(QStringLiteral("選択している") + w + QStringLiteral("の小分類別構成比を表示します。"));
        A_KOSEI->setIconText(QStringLiteral("小分類別(&G)"));
        break;
    case TRowDim::Syohin:
        caption = p + QStringLiteral("・") + w + QStringLiteral("別集計表");
        rowWord = p;
        // Only this case sets the menu text again, since the product word can vary while the
        // category captions from the constructor stay valid.
        A_KOSEI->setText(p + QStringLiteral("別構成比(&S)"));
        A_KOSEI->setIconText(QStringLiteral("商品別(&S)"));
        A_KOSEI->setToolTip(QStringLiteral("選択している") + w + QStringLiteral("の") + p + QStringLiteral("別構成比を表示します。"));
        DBGrid1->setColumnTitleByField(QStringLiteral("SYOHIN_NAME"), p);
        break;
    default:
        caption = QStringLiteral("大分類・") + w + QStringLiteral("別集計表");
        rowWord = QStringLiteral("大分類");
        A_KOSEI->setToolTip(QStringLiteral("選択している") + w + QStringLiteral("の大分類別構成比を表示します。"));
        A_KOSEI->setIconText(QStringLiteral("大分類別(&C)"));
        break;
    }
    setWindowTitle(caption);
    N1->setTitle(caption + QStringLiteral("(&A)"));
    Panel4->setCaption(QStringLiteral("【") + caption + QStringLiteral("】"));
    A_KOSEI_TENPO->setText(w + QStringLiteral("別構成比(&T)"));
    A_KOSEI_TENPO->setIconText(w + QStringLiteral("別(&T)"));
    const QString tenpoHint = m_dim == TRowDim::Syohin
                                  ? QStringLiteral("選択している") + p + QStringLiteral("の") + w + QStringLiteral("別構成比を表示します。")
                                  : QStringLiteral("選択している") + rowWord + QStringLiteral("の") + w + QStringLiteral("別構成比を表示します。");
    A_KOSEI_TENPO->setToolTip(tenpoHint);
    A_KOSEI_TENPO->setStatusTip(tenpoHint);
    // Copies the tool tip that the switch above has set, so it must come after it.
    A_KOSEI->setStatusTip(A_KOSEI->toolTip());
}
