/*
 * Builds the eight tally windows, four row dimensions by day or by month, from one table of
 * definitions and one shared window class. Committing the condition dialog copies its choices into
 * Committed. Each run turns that copy into a pivot query, executes it and wraps the figures with
 * the conditions they were computed for. Drill-downs then read the conditions from the shown
 * result, not from Committed, so they agree with the figures on screen even when newer conditions
 * were committed and their run failed.
 */
#include "tallies/Tally.h"

#include "core/DMp.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "tallies/Fsyukei_sql.h"
#include "tallies/PivotModel.h"
#include "core/WaitCursor.h"
#include "data/Connection.h"

#include <QAction>
#include <QMenu>

#include "core/WindowConventions.h"

// The constructors below do not set these pointers, so the code that creates a window has to store
// it here.
TF_syukei_tenpo_d *F_syukei_tenpo_d = nullptr;
TF_syukei_class_d *F_syukei_class_d = nullptr;
TF_syukei_group_d *F_syukei_group_d = nullptr;
TF_syukei_syohin_d *F_syukei_syohin_d = nullptr;
TF_syukei_tenpo_m *F_syukei_tenpo_m = nullptr;
TF_syukei_class_m *F_syukei_class_m = nullptr;
TF_syukei_group_m *F_syukei_group_m = nullptr;
TF_syukei_syohin_m *F_syukei_syohin_m = nullptr;

// The eight kinds: each takes its definition and its condition dialog, which
// goes with it; a window clears its global when it goes, also with the window
// that opened it.
TF_syukei_tenpo_d::TF_syukei_tenpo_d(QWidget *owner)
    : TTallyWindow(owner, Tallies::Def(Tallies::TenpoD), F_syukei_tenpo_d_sql, DialogRelease(F_syukei_tenpo_d_sql))
{
}
TF_syukei_tenpo_d::~TF_syukei_tenpo_d()
{
    // The comparison keeps a second window of the same kind from clearing the pointer while it
    // still names another one.
    if (F_syukei_tenpo_d == this) F_syukei_tenpo_d = nullptr;
}

// The dialog global is read by value here, so the dialog must exist before its window is
// constructed. DialogRelease binds the same global by reference, so it deletes what the global
// holds at release time and leaves it null.
TF_syukei_class_d::TF_syukei_class_d(QWidget *owner)
    : TTallyWindow(owner, Tallies::Def(Tallies::ClassD), F_syukei_class_d_sql, DialogRelease(F_syukei_class_d_sql))
{
}
TF_syukei_class_d::~TF_syukei_class_d()
{
    if (F_syukei_class_d == this) F_syukei_class_d = nullptr;
}

TF_syukei_group_d::TF_syukei_group_d(QWidget *owner)
    : TTallyWindow(owner, Tallies::Def(Tallies::GroupD), F_syukei_group_d_sql, DialogRelease(F_syukei_group_d_sql))
{
}
TF_syukei_group_d::~TF_syukei_group_d()
{
    if (F_syukei_group_d == this) F_syukei_group_d = nullptr;
}

TF_syukei_syohin_d::TF_syukei_syohin_d(QWidget *owner)
    : TTallyWindow(owner, Tallies::Def(Tallies::SyohinD), F_syukei_syohin_d_sql, DialogRelease(F_syukei_syohin_d_sql))
{
}
TF_syukei_syohin_d::~TF_syukei_syohin_d()
{
    if (F_syukei_syohin_d == this) F_syukei_syohin_d = nullptr;
}

TF_syukei_tenpo_m::TF_syukei_tenpo_m(QWidget *owner)
    : TTallyWindow(owner, Tallies::Def(Tallies::TenpoM), F_syukei_tenpo_m_sql, DialogRelease(F_syukei_tenpo_m_sql))
{
}
TF_syukei_tenpo_m::~TF_syukei_tenpo_m()
{
    if (F_syukei_tenpo_m == this) F_syukei_tenpo_m = nullptr;
}

TF_syukei_class_m::TF_syukei_class_m(QWidget *owner)
    : TTallyWindow(owner, Tallies::Def(Tallies::ClassM), F_syukei_class_m_sql, DialogRelease(F_syukei_class_m_sql))
{
}
TF_syukei_class_m::~TF_syukei_class_m()
{
    if (F_syukei_class_m == this) F_syukei_class_m = nullptr;
}

TF_syukei_group_m::TF_syukei_group_m(QWidget *owner)
    : TTallyWindow(owner, Tallies::Def(Tallies::GroupM), F_syukei_group_m_sql, DialogRelease(F_syukei_group_m_sql))
{
}
TF_syukei_group_m::~TF_syukei_group_m()
{
    if (F_syukei_group_m == this) F_syukei_group_m = nullptr;
}

TF_syukei_syohin_m::TF_syukei_syohin_m(QWidget *owner)
    : TTallyWindow(owner, Tallies::Def(Tallies::SyohinM), F_syukei_syohin_m_sql, DialogRelease(F_syukei_syohin_m_sql))
{
}
TF_syukei_syohin_m::~TF_syukei_syohin_m()
{
    if (F_syukei_syohin_m == this) F_syukei_syohin_m = nullptr;
}

namespace {

// Field names tie these columns to other code: ApplyCaptions finds TENPO_NAME and SYOHIN_NAME by
// field to put in the configured word, so renaming one here needs the same change there.
QList<TGridColumn> keyColumns(TRowDim dim)
{
    const QString code = QStringLiteral("コードNo");
    switch (dim) {
    case TRowDim::Tenpo: return {GridColumn("TENPO_CD", code, 60, true), GridColumn("TENPO_NAME", QStringLiteral("店舗名"), 180)};
    case TRowDim::Class: return {GridColumn("CLASS_CD", code, 60, true), GridColumn("CLASS_NAME", QStringLiteral("大分類"), 120)};
    case TRowDim::Group:
        return {GridColumn("GROUP_CD", code, 70, true), GridColumn("CLASS_CD", QStringLiteral("大分類;コードNo"), 70, true, false),
                GridColumn("CLASS_NAME", QStringLiteral("大分類"), 100), GridColumn("GROUP_NAME", QStringLiteral("小分類"), 100)};
    case TRowDim::Syohin:
        return {GridColumn("SYOHIN_CD", code, 60, true), GridColumn("SYOHIN_NAME", QStringLiteral("商品名"), 180),
                GridColumn("CLASS_CD", QStringLiteral("大分類;コードNo"), 70, true, false), GridColumn("CLASS_NAME", QStringLiteral("大分類"), 100),
                GridColumn("GROUP_CD", QStringLiteral("小分類;コードNo"), 70, true, false), GridColumn("GROUP_NAME", QStringLiteral("小分類"), 100)};
    }
    return {};
}

TTallyDef makeDef(TRowDim dim, bool monthly)
{
    static const char *const words[] = {"店舗", "大分類", "小分類", "商品"};
    static const char *const names[] = {"tenpo", "class", "group", "syohin"};
    static const char *const kinds[] = {"TENPO", "CLASS", "GROUP", "SYOHIN"};
    // The enumerator's value indexes the three arrays above, so TRowDim must count from 0 in the
    // order Tenpo, Class, Group, Syohin.
    const int i = int(dim);
    TTallyDef d;
    d.Dim = dim;
    d.Monthly = monthly;
    const QString w = QString::fromUtf8(words[i]);
    // For Group and monthly this gives F_syukei_group_m, and the Kind below becomes
    // SYUKEI_GROUP_M. The base derives the layout file's name from the first and finds the
    // data-changed flag by the second, so changing either breaks that link.
    d.Window.WindowName = QStringLiteral("F_syukei_%1_%2").arg(QLatin1String(names[i]), monthly ? "m" : "d");
    d.Window.Kind = QStringLiteral("SYUKEI_%1_%2").arg(QLatin1String(kinds[i]), monthly ? "M" : "D");
    d.Window.Caption = w + QStringLiteral("別集計表");
    d.Window.Title = QStringLiteral("【") + w + QStringLiteral("別集計表】");
    d.Window.MenuCaption = w + QStringLiteral("別集計表(&A)");
    d.Window.TwoGrids = true;
    d.Window.TitleHeight = monthly ? 18 : 30;
    d.KeyColumns = keyColumns(dim);
    // Class and Group get an empty Word, which makes ApplyCaptions leave their captions as built
    // here.
    d.Word = dim == TRowDim::Tenpo ? QStringLiteral("TENPO") : dim == TRowDim::Syohin ? QStringLiteral("SYOHIN") : QString();
    return d;
}

// The result of a run together with what it was run for, so that drills
// read the conditions of the result they stand on.
class TTallyResult : public TPivotReportResult {
public:
    // The conditions are copied, so a later commit cannot alter what a shown result says it was
    // run for.
    TTallyResult(std::unique_ptr<TPivotResult> r, int width, const TConditions &c)
        : TPivotReportResult(std::move(r), width), Conditions(c)
    {
    }
    TConditions Conditions;   // with the period of the whole result
};

} // namespace

const TTallyDef &Tallies::Def(Kind k)
{
    // Kind indexes this array directly, so its enumerators must follow the same order: the four
    // daily kinds, then the four monthly ones. The array is built on the first call and lives
    // until the program ends, so the returned reference stays valid.
    static const TTallyDef defs[] = {
        makeDef(TRowDim::Tenpo, false), makeDef(TRowDim::Class, false), makeDef(TRowDim::Group, false),
        makeDef(TRowDim::Syohin, false), makeDef(TRowDim::Tenpo, true),  makeDef(TRowDim::Class, true),
        makeDef(TRowDim::Group, true),  makeDef(TRowDim::Syohin, true),
    };
    return defs[k];
}

TTallyWindow::TTallyWindow(QWidget *owner, const TTallyDef &def, TConditionDialog *dialog, std::function<void()> releaseDialog)
    : TReportWindow(owner, def.Window, std::move(releaseDialog)), m_tally(def), m_dialog(dialog)
{
    const TDimNames n = DimNames(def.Dim);
    // The totals row carries its caption in the dimension's name column.
    DBGrid1->setTotalsCaptionField(n.name);
    // This is the primary action, so Enter and a double click in the value grid also start it. It
    // passes true to drill() to keep the period of the selected column.
    A_URIAGE = AddDrillAction("A_URIAGE", QStringLiteral("売上明細(&M)"), QStringLiteral("選択しているセルの売上明細を表示します。"),
                              [this] { drill(QStringLiteral("URIAGE"), true); }, true);
    // A window gets one trend action, matching its own column unit. Whether its target is
    // registered is asked once, during construction, so targets must be registered before the
    // window is created for the action to be visible.
    if (def.Monthly)
        A_SUII = AddDrillAction("A_SUII_M", QStringLiteral("月次推移(&D)"), QStringLiteral("選択している項目の月次推移を表示します。"),
                                [this] { drill(QStringLiteral("SUII_M"), false); });
    else
        A_SUII = AddDrillAction("A_SUII_D", QStringLiteral("日次推移(&D)"), QStringLiteral("選択している項目の日次推移を表示します。"),
                                [this] { drill(QStringLiteral("SUII_D"), false); });
    // A trend this program does not have yet is not offered.
    A_SUII->setVisible(HasDrillTarget(def.Monthly ? QStringLiteral("SUII_M") : QStringLiteral("SUII_D")));
    SetKeyColumns(def.KeyColumns);
}

bool TTallyWindow::EditConditions()
{
    // A ConditionEditor replaces the dialog completely. The copying below is then skipped, so the
    // editor must fill Committed and set HasCommitted itself, or BuildResult refuses to run.
    if (ConditionEditor) return ConditionEditor(*this);
    // Leaving before anything is copied keeps the previous conditions in force for later
    // refreshes.
    if (!ExecConditionDialog(m_dialog)) return false;
    Committed.Conditions = m_dialog->Committed();
    // Year and month bounds exist only in this dialog type. For another dialog the cast gives
    // null, and the period comes from the start and end dates in the conditions.
    if (auto *ym = qobject_cast<TYearMonthConditionDialog *>(m_dialog)) {
        Committed.Y1 = ym->Y1;
        Committed.M1 = ym->M1;
        Committed.Y2 = ym->Y2;
        Committed.M2 = ym->M2;
    }
    HasCommitted = true;
    return true;
}

// Translates committed input into a pivot query without changing the input. A bad period and an
// unusable condition code throw different types, because the base shows a fixed period message for
// TPeriodError but the exception's own text for DbError.
TPivotQuery TTallyWindow::QueryOf(const TTallyInput &in) const
{
    TPivotQuery pq;
    pq.dim = m_tally.Dim;
    TConditions c = in.Conditions;
    // Forcing the period on in this copy makes the filter built below carry the dates whatever the
    // dialog left set.
    c.periodOn = true;
    pq.amounts = c.value == ValueKind::Amount;
    if (m_tally.Monthly) {
        // One closing day serves both the period bounds and the month columns; with different
        // ones, the queried dates would not match the columns. Month end is the fallback without
        // the lookup module.
        const QString closingDay = DM_db_lookup ? DM_db_lookup->SHIMEBI() : QStringLiteral("末日");
        c.start = TDM_p::CALC_START_DATE(in.Y1, in.M1, closingDay);
        c.end = TDM_p::CALC_END_DATE(in.Y2, in.M2, closingDay);
        pq.columns = PivotAxis::Months(in.Y1, in.M1, in.Y2, in.M2, closingDay);
    } else {
        if (!c.start.isValid() || !c.end.isValid()) throw TPeriodError(QStringLiteral("日付が不正です。"));
        pq.columns = PivotAxis::Days(c.start, c.end);
    }
    pq.from = c.start;
    pq.to = c.end;
    const TConditionSql sql = BuildConditionSql(c, QStringLiteral("U"));
    if (!sql.ok) throw DbError(QStringLiteral("条件のコードが登録されていません。"));
    pq.filter = {sql.positional(), sql.binds()};
    return pq;
}

// Uses the same test as pq.amounts in QueryOf, so the line names the kind of figure that was
// really queried.
QString TTallyWindow::ConditionLineOf(const TConditions &c)
{
    return c.conditionLine(TenpoWord(), SyohinWord())
           + (c.value == ValueKind::Amount ? QStringLiteral("データ： 売上 ") : QStringLiteral("データ： 数量 "));
}

std::unique_ptr<TReportResult> TTallyWindow::BuildResult()
{
    if (!HasCommitted) throw TPeriodError(QStringLiteral("条件が指定されていません。"));
    if (!DM_db_m) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    const TPivotQuery pq = QueryOf(Committed);
    // The period is taken back from the query, since a monthly window's real dates are computed in
    // QueryOf from year, month and closing day. The condition line and later drills thus state the
    // period that was summed.
    TConditions c = Committed.Conditions;
    c.periodOn = true;
    c.start = pq.from;
    c.end = pq.to;
    // Monthly columns are 70 wide for either kind of figure; daily ones are 60 for amounts and 45
    // for quantities.
    const int width = m_tally.Monthly ? 70 : pq.amounts ? 60 : 45;
    auto r = std::make_unique<TTallyResult>(Pivot::Run(DM_db_m->SQLC_DB, pq), width, c);
    r->ConditionLine = ConditionLineOf(c);
    return r;
}

// Starts from the result's whole period and narrows it when a period column is selected. Without a
// result only the source is filled in.
TDrillContext TTallyWindow::DrillContext() const
{
    TDrillContext c;
    c.source = m_tally.Window.Kind;
    auto *r = dynamic_cast<const TTallyResult *>(Result());
    if (!r) return c;
    const TPivotResult &p = r->Pivot();
    c.conditions = r->Conditions;
    c.start = r->Conditions.start;
    c.end = r->Conditions.end;
    // A negative index means the selected field is no period column, so the whole period stays.
    // Only start and end are narrowed; c.conditions keeps the full period.
    const int col = p.periodColumnOf(SelectedFieldName());
    if (col >= 0) {
        c.start = p.columns[col].from;
        c.end = p.columns[col].to;
    }
    const int row = CurrentRow();
    // The totals row adds no key, so a drill from it is not restricted to one row.
    if (row >= 0 && row < p.rowCount() && !p.rows[size_t(row)].totals) {
        // Indexed by the row dimension, so the order must match TRowDim as in makeDef.
        static const CondRow rows[] = {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Syohin};
        c.keys.append({rows[int(m_tally.Dim)], p.rows[size_t(row)].key.toString()});
    }
    return c;
}

// With cell false the dates are passed on as invalid, and the target finds the period in the
// context's conditions instead.
void TTallyWindow::drill(const QString &target, bool cell)
{
    if (!Result()) return;
    TDrillContext c = DrillContext();
    // A trend takes the row over the whole period of the result.
    if (!cell) c.start = c.end = QDate();
    OpenDrillTarget(target, c);
}

void TTallyWindow::StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &st)
{
    // The base goes first because its colours must survive for the current cell and the totals,
    // which return early below.
    TReportWindow::StyleCell(grid, index, st);
    if (grid != DBGrid2 || st.current || st.totals || m_tally.Monthly) return;
    // These two fields are left out before the title test, so their titles cannot trigger a
    // weekday colour.
    if (st.fieldName == QLatin1String("URIAGE") || st.fieldName == QLatin1String("SU")) return;
    // The weekday is recognised from the title text alone, 土 for Saturday and 日 for Sunday. Daily
    // titles must therefore not contain either character in another sense; with both present,
    // Saturday wins.
    const QString title = grid->columnTitle(st.gridColumn);
    if (title.contains(QStringLiteral("土"))) st.background = TDM_p::toColor(0xFBEAE3);
    else if (title.contains(QStringLiteral("日"))) st.background = TDM_p::toColor(0xDAE3FE);
}

void TTallyWindow::ApplyCaptions()
{
    // Without a word or the lookup module the captions from makeDef stay.
    if (m_tally.Word.isEmpty() || !DM_db_lookup) return;
    const bool store = m_tally.Word == QLatin1String("TENPO");
    const QString w = store ? DM_db_lookup->TenpoWord() : DM_db_lookup->SyohinWord();
    // Only visible texts change; the window name and field names stay fixed, so the layout file
    // and column lookups keep working whatever word is configured.
    setWindowTitle(w + QStringLiteral("別集計表"));
    N1->setTitle(w + QStringLiteral("別集計表(&A)"));
    Panel4->setCaption(QStringLiteral("【") + w + QStringLiteral("別集計表】"));
    DBGrid1->setColumnTitleByField(store ? QStringLiteral("TENPO_NAME") : QStringLiteral("SYOHIN_NAME"), w);
}
