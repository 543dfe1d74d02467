/*
 * Runs the four year-on-year comparison windows through one window class driven by a definition
 * per dimension. EditConditions commits a month with its conditions, BuildResult executes one
 * statement for four periods and merges the rows by key into a single dataset, and ResultShown
 * then retitles the columns and sets the step actions. A month step runs the same path with a
 * temporary input that replaces Committed only on success. Titles, steps and drills read the input
 * kept in the shown result instead of the dialog, so they match the figures on screen.
 */
#include "comparisons/Hikaku.h"

#include "comparisons/Fhikaku_sql.h"
#include "comparisons/StepActions.h"
#include "core/DMp.h"
#include "core/WaitCursor.h"
#include "core/WindowConventions.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"
#include "data/ModelRoles.h"
#include "data/Money.h"
#include "tallies/DatasetResult.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>

TF_hikaku_tenpo_m *F_hikaku_tenpo_m = nullptr;
TF_hikaku_class_m *F_hikaku_class_m = nullptr;
TF_hikaku_group_m *F_hikaku_group_m = nullptr;
TF_hikaku_syohin_m *F_hikaku_syohin_m = nullptr;

namespace {

// BuildResult sums exactly these columns for the totals row. The two rates are left out, because
// percentages cannot be added up.
const char *const kValueFields[] = {"KONKI", "ZENKI", "NOBI", "KONKI_RUIKEI", "ZENKI_RUIKEI", "NOBI_RUIKEI"};

bool isRate(const QString &f) { return f == QLatin1String("NOBI_RITSU") || f == QLatin1String("NOBI_RITSU_RUIKEI"); }
// Value columns are the six amounts and the two rates. StyleCell treats every other column as a
// descriptive one.
bool isValue(const QString &f)
{
    for (const char *v : kValueFields)
        if (f == QLatin1String(v)) return true;
    return isRate(f);
}

// The table is indexed by the number of the dimension, so its order must follow the order of
// TRowDim.
CondRow condRowOf(TRowDim d)
{
    static const CondRow rows[] = {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Syohin};
    return rows[int(d)];
}

// The result of a run with what it was run for: the drills read these.
class THikakuResult : public TDatasetResult {
public:
    // The input and the passes are copied, so the result stays usable after the temporary input of
    // a month step is gone.
    THikakuResult(std::unique_ptr<Dataset> ds, const QString &key, const THikakuInput &in, const QList<THikakuPass> &p)
        : TDatasetResult(std::move(ds), key), Input(in), Passes(p)
    {
    }
    THikakuInput Input;
    QList<THikakuPass> Passes;
};

// Lists the code and name columns of the dimension, followed by the value columns that all four
// comparisons share. The months in the titles are placeholders: the window's constructor replaces
// them through gridIni.
QList<TGridColumn> columnsOf(TRowDim dim)
{
    const QString code = QStringLiteral("コードNo");
    QList<TGridColumn> l;
    switch (dim) {
    case TRowDim::Tenpo: l = {GridColumn("TENPO_CD", code, 60, true), GridColumn("TENPO_NAME", QStringLiteral("店舗名"), 180)}; break;
    case TRowDim::Class: l = {GridColumn("CLASS_CD", code, 60, true), GridColumn("CLASS_NAME", QStringLiteral("大分類"), 120)}; break;
    case TRowDim::Group:
        l = {GridColumn("GROUP_CD", code, 60, true), GridColumn("CLASS_CD", QStringLiteral("大分類;コードNo"), 60, true, false),
             GridColumn("CLASS_NAME", QStringLiteral("大分類"), 120), GridColumn("GROUP_NAME", QStringLiteral("小分類"), 120)};
        break;
    case TRowDim::Syohin:
        l = {GridColumn("SYOHIN_CD", code, 60, true), GridColumn("SYOHIN_NAME", QStringLiteral("商品"), 160),
             GridColumn("CLASS_CD", QStringLiteral("大分類;コードNo"), 60, true, false), GridColumn("CLASS_NAME", QStringLiteral("大分類"), 100),
             GridColumn("GROUP_CD", QStringLiteral("小分類;コードNo"), 60, true, false), GridColumn("GROUP_NAME", QStringLiteral("小分類"), 100)};
        break;
    }
    // A little wider than designed, so that rates and year-to-date totals show whole.
    l << GridColumn("ZENKI", QStringLiteral("2013/11"), 85) << GridColumn("KONKI", QStringLiteral("2014/11"), 85)
      << GridColumn("NOBI", QStringLiteral("前年差"), 85) << GridColumn("NOBI_RITSU", QStringLiteral("伸び率"), 62)
      << GridColumn("ZENKI_RUIKEI", QStringLiteral("2013/11;累計"), 95) << GridColumn("KONKI_RUIKEI", QStringLiteral("2014/11;累計"), 95)
      << GridColumn("NOBI_RUIKEI", QStringLiteral("前年差;累計"), 95) << GridColumn("NOBI_RITSU_RUIKEI", QStringLiteral("伸び率;累計"), 62);
    return l;
}

// Derives names and captions from the dimension. The three word tables are indexed by its number
// and must keep the order of TRowDim. Class, for example, yields the window name F_hikaku_class_m
// and the kind HIKAKU_CLASS_M.
THikakuDef makeDef(TRowDim dim)
{
    static const char *const words[] = {"店舗", "大分類", "小分類", "商品"};
    static const char *const names[] = {"tenpo", "class", "group", "syohin"};
    static const char *const kinds[] = {"TENPO", "CLASS", "GROUP", "SYOHIN"};
    const int i = int(dim);
    THikakuDef d;
    d.Dim = dim;
    const QString w = QString::fromUtf8(words[i]);
    d.Window.WindowName = QStringLiteral("F_hikaku_%1_m").arg(QLatin1String(names[i]));
    d.Window.Kind = QStringLiteral("HIKAKU_%1_M").arg(QLatin1String(kinds[i]));
    d.Window.Caption = w + QStringLiteral("別前年比較表");
    d.Window.Title = QStringLiteral("【") + w + QStringLiteral("別前年比較表】");
    d.Window.MenuCaption = w + QStringLiteral("別前年比較表(&A)");
    d.Window.TwoGrids = false;
    d.Window.TitleHeight = 30;
    d.Columns = columnsOf(dim);
    // Only stores and products have a word that can be configured. An empty Word tells
    // ApplyCaptions to keep the captions built here.
    d.Word = dim == TRowDim::Tenpo ? QStringLiteral("TENPO") : dim == TRowDim::Syohin ? QStringLiteral("SYOHIN") : QString();
    return d;
}

// A null key would turn into an empty string and share a row with a key that really is empty. The
// control character in front keeps the two apart in the hash.
QString nullKey(const QVariant &v) { return v.isNull() ? QStringLiteral("\x01null") : v.toString(); }

} // namespace

// ---- passes and statement ----------------------------------------------------------------------------

QList<THikakuPass> Hikaku::Passes(int y, int m, int k, const QString &closingDay)
{
    // Throwing here, before any date is calculated, lets BuildResult stop before it has created a
    // dataset.
    if (k < 1 || k > 12 || m < 1 || m > 12) throw TPeriodError(QStringLiteral("年月の値が不正です。"));
    // The fiscal year to date starts with the month after the closing month
    // (January when the fiscal year is the calendar year).
    const int ry = k == 12 ? y : k < m ? y : y - 1;
    // With a March closing, November 2014 accumulates from 2014/4, and February 2014 from 2013/4.
    // The closing month itself, March 2014, also starts at 2013/4 and so covers the full twelve
    // months.
    const int rm = k == 12 ? 1 : k + 1;
    // The name of each pass is also the dataset column that receives its sums. KONKI must stay
    // first, because BuildResult and DrillContext take element 0 as the chosen month.
    QList<THikakuPass> l = {
        {QStringLiteral("KONKI"), y, m, y, m, {}, {}},
        {QStringLiteral("ZENKI"), y - 1, m, y - 1, m, {}, {}},
        {QStringLiteral("KONKI_RUIKEI"), ry, rm, y, m, {}, {}},
        {QStringLiteral("ZENKI_RUIKEI"), ry - 1, rm, y - 1, m, {}, {}},
    };
    // The dates follow the closing day: a pass runs from the start of its first closing month to
    // the end of its last one.
    for (THikakuPass &p : l) {
        p.from = TDM_p::CALC_START_DATE(p.y1, p.m1, closingDay);
        p.to = TDM_p::CALC_END_DATE(p.y2, p.m2, closingDay);
    }
    return l;
}

// Builds a statement with the columns key, code, name and remark, then key, code and name for each
// parent, and the sum at the end. BuildResult reads them by position, so a column added here
// shifts its offsets. The condition text must refer to the sales table by the alias U.
QString Hikaku::Sql(TRowDim dim, bool amounts, const QString &where)
{
    const TDimNames n = DimNames(dim);
    const QList<TRowDim> parents = ParentDims(dim);
    // Grouped by the key alone; the parents' keys are the greatest among the
    // row's records, and codes and names are joined from the keys afterwards,
    // so code and name always belong together.
    QString inner = QStringLiteral("SELECT U.%1 AS K").arg(n.id);
    QString outer = QStringLiteral("SELECT G.K, S.%1, S.%2, S.BIKOU").arg(n.cd, n.name);
    // The outer joins keep sums whose key is null or has no master record; such rows come out with
    // an empty code and name.
    QString joins = QStringLiteral(" LEFT OUTER JOIN %1 S ON S.%2 = G.K").arg(n.table, n.id);
    QString order;
    int i = 0;
    for (TRowDim p : parents) {
        const TDimNames pn = DimNames(p);
        const QString alias = QStringLiteral("P%1").arg(i);
        inner += QStringLiteral(", MAX(U.%1) AS PK%2").arg(pn.id).arg(i);
        outer += QStringLiteral(", G.PK%1, %2.%3, %2.%4").arg(i).arg(alias, pn.cd, pn.name);
        joins += QStringLiteral(" LEFT OUTER JOIN %1 %2 ON %2.%3 = G.PK%4").arg(pn.table, alias, pn.id).arg(i);
        // Parent keys lead the sort order, so rows of one parent stay together and are ordered by
        // their own code within it.
        order += QStringLiteral("G.PK%1 NULLS FIRST, ").arg(i);
        ++i;
    }
    inner += amounts ? QStringLiteral(", SUM(U.URIAGE) AS V") : QStringLiteral(", SUM(U.SU) AS V");
    inner += QStringLiteral(" FROM T_URIAGE U");
    if (!where.isEmpty()) inner += QStringLiteral(" WHERE ") + where;
    // Position 1 is the dimension's key, the first column of the inner select.
    inner += QStringLiteral(" GROUP BY 1");
    order += QStringLiteral("S.%1 NULLS FIRST, G.K NULLS FIRST").arg(n.cd);
    return outer + QStringLiteral(", G.V FROM (") + inner + QStringLiteral(") G") + joins + QStringLiteral(" ORDER BY ") + order;
}

// Gives the columns that settle equal values when the grid is sorted. The dimension's own key
// comes last, and as each row has its own key, the order is always definite.
QString Hikaku::TieBreak(TRowDim dim)
{
    switch (dim) {
    case TRowDim::Tenpo: return QStringLiteral("TENPO_CD;TENPO_ID");
    case TRowDim::Class: return QStringLiteral("CLASS_CD;CLASS_ID");
    case TRowDim::Group: return QStringLiteral("CLASS_CD;GROUP_CD;GROUP_ID");
    case TRowDim::Syohin: return QStringLiteral("CLASS_CD;GROUP_CD;SYOHIN_CD;SYOHIN_ID");
    }
    return {};
}

const THikakuDef &Comparisons::Def(Kind k)
{
    // The entries stand in the order of Kind, which serves as the index. They are built on the
    // first call and live until the program ends, so the returned reference stays valid.
    static const THikakuDef defs[] = {makeDef(TRowDim::Tenpo), makeDef(TRowDim::Class), makeDef(TRowDim::Group),
                                      makeDef(TRowDim::Syohin)};
    return defs[k];
}

// ---- the window -------------------------------------------------------------------------------------------

THikakuWindow::THikakuWindow(QWidget *owner, const THikakuDef &def, TYearMonthConditionDialog *dialog,
                             std::function<void()> releaseDialog)
    : TReportWindow(owner, def.Window, std::move(releaseDialog)), m_hikaku(def), m_dialog(dialog)
{
    const TDimNames n = DimNames(def.Dim);
    DBGrid1->setWholeRowSelect(false);
    DBGrid1->setTotalsCaptionField(n.name);
    connect(DBGrid1, &TMultiTitleDBGrid::TitleClick, this,
            [this](int, const QString &field) { DBGrid1TitleClick(field); });

    A_SUII_ZENKIHI = AddDrillAction("A_SUII_ZENKIHI", QStringLiteral("月次比較(&D)"),
                                    QStringLiteral("選択している項目の月次前期比較を表示します。"), [this] { drillZenkihi(); });
    A_URIAGE = AddDrillAction("A_URIAGE", QStringLiteral("売上明細(&M)"), QStringLiteral("選択しているセルの売上明細を表示します。"),
                              [this] { drillUriage(); }, true);
    // Tool bar: 月次比較 before 売上明細.
    ToolBar1->removeAction(A_URIAGE);
    // The list is taken after the removal, so the index fits the remaining buttons. If nothing
    // follows A_SUII_ZENKIHI, value() gives a null pointer and insertAction appends the button at
    // the end.
    const QList<QAction *> tb = ToolBar1->actions();
    ToolBar1->insertAction(tb.value(tb.indexOf(A_SUII_ZENKIHI) + 1), A_URIAGE);

    const TStepActions steps = AddStepActions(this, {"A_ZENGETSU", QStringLiteral("前月"), QStringLiteral("前月を表示します。")},
                                              {"A_YOKUGETSU", QStringLiteral("翌月"), QStringLiteral("翌月を表示します。")});
    A_ZENGETSU = steps.Previous;
    A_YOKUGETSU = steps.Next;
    connect(A_ZENGETSU, &QAction::triggered, this, &THikakuWindow::A_ZENGETSUExecute);
    connect(A_YOKUGETSU, &QAction::triggered, this, &THikakuWindow::A_YOKUGETSUExecute);

    // The columns must exist before gridIni, which finds them by field name to set their titles.
    SetKeyColumns(def.Columns);
    // The period titles of the month the dialog proposes, until a run shows its own.
    if (m_dialog) gridIni(m_dialog->E_S_Y->value(), m_dialog->E_S_M->value());
    else {
        const QDate base = DM_p && DM_p->SAMPLE_DATA_FLG ? QDate(2014, 11, 30) : QDate::currentDate();
        gridIni(base.year(), base.month());
    }
}

bool THikakuWindow::EditConditions()
{
    // An installed ConditionEditor takes the place of the dialog. It has to fill Committed and
    // HasCommitted itself, since neither is set on this path and BuildResult refuses to run
    // without them.
    if (ConditionEditor) return ConditionEditor(*this);
    if (!ExecConditionDialog(m_dialog)) return false;
    Committed.Conditions = m_dialog->Committed();
    Committed.Y = m_dialog->Y1;
    Committed.M = m_dialog->M1;
    HasCommitted = true;
    return true;
}

QString THikakuWindow::ConditionLineOf(const THikakuInput &in)
{
    TConditions rows = in.Conditions;
    // The month already heads the line, so the period is switched off to keep the dates from being
    // written as well.
    rows.periodOn = false;
    return QStringLiteral("%1年%2月度　　").arg(in.Y).arg(in.M) + rows.conditionLine(TenpoWord(), SyohinWord())
           + (in.Conditions.value == ValueKind::Amount ? QStringLiteral("データ： 売上 ") : QStringLiteral("データ： 数量 "));
}

std::unique_ptr<TReportResult> THikakuWindow::BuildResult()
{
    // During a month step m_running points to the stepped input and takes precedence over the
    // committed one.
    const THikakuInput &in = m_running ? *m_running : Committed;
    if (!m_running && !HasCommitted) throw TPeriodError(QStringLiteral("条件が指定されていません。"));
    if (!DM_db_syukei || !DM_db_m) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    // Every date first: a bad closing month or day changes nothing.
    const QString closingDay = DM_db_lookup ? DM_db_lookup->SHIMEBI() : QStringLiteral("末日");
    const int k = DM_db_lookup ? DM_db_lookup->KESSANTSUKI() : 12;
    const QList<THikakuPass> passes = Hikaku::Passes(in.Y, in.M, k, closingDay);

    const TDimNames n = DimNames(m_hikaku.Dim);
    const QList<TRowDim> parents = ParentDims(m_hikaku.Dim);
    TConditions c = in.Conditions;
    // The period is switched on whatever the conditions say, because the passes differ in their
    // dates alone.
    c.periodOn = true;
    c.start = passes[0].from;
    c.end = passes[0].to;
    const TConditionSql first = BuildConditionSql(c, QStringLiteral("U"));
    if (!first.ok) throw DbError(QStringLiteral("条件のコードが登録されていません。"));

    std::unique_ptr<Dataset> ds = DM_db_syukei->NewResult(m_hikaku.Window.Kind);
    ds->createDataset();
    const auto quiet = QuietWhileFilled(*ds);

    TCalcQuery &q = DM_db_syukei->SQLQ_CALC;
    TDM_db_syukei::CalcRun run(q);
    // The statement is prepared once with the text of the first pass. The later passes only bind
    // new parameters, which requires BuildConditionSql to give the same text for every period.
    q.Prepare(DM_db_m->SQLC_DB, Hikaku::Sql(m_hikaku.Dim, c.value == ValueKind::Amount, first.text));

    // Maps a key to the zero-based position of its row. A key first met in a later pass, such as
    // an item sold only last year, gets a new row then, and its earlier columns stay empty.
    QHash<QString, int> rowOf;
    const int keyField = ds->fieldIndex(n.id);
    for (const THikakuPass &p : passes) {
        c.start = p.from;
        c.end = p.to;
        const TConditionSql sql = BuildConditionSql(c, QStringLiteral("U"));
        q.ClearParams();
        for (const auto &param : sql.params) q.SetParam(param.first, param.second);
        q.Execute();
        Field &target = ds->fieldByName(p.field);
        // Four leading columns and three for each parent come before the sum: with two parents it
        // is column 10, with none column 4.
        const int vCol = 4 + 3 * int(parents.size());
        while (q.Next()) {
            const QVariant key = q.Value(0);
            const QString hk = nullKey(key);
            const Money value = Money::fromVariant(q.Value(vCol));
            auto it = rowOf.constFind(hk);
            if (it != rowOf.constEnd()) {
                // Record numbers start at 1, the stored positions at 0.
                ds->setRecNo(*it + 1);
                ds->edit();
            } else {
                ds->append();
                // Data rows carry 0 and the totals row 1. Every sort order starts with SORT_ID,
                // which keeps the totals at the bottom.
                ds->fieldByName(QStringLiteral("SORT_ID")).setValue(0);
                ds->field(keyField).setValue(key);
                ds->fieldByName(n.cd).setValue(q.Value(1));
                ds->fieldByName(n.name).setValue(q.Value(2));
                ds->fieldByName(QStringLiteral("BIKOU")).setValue(q.Value(3));
                for (int i = 0; i < parents.size(); ++i) {
                    const TDimNames pn = DimNames(parents[i]);
                    ds->fieldByName(pn.id).setValue(q.Value(4 + 3 * i));
                    ds->fieldByName(pn.cd).setValue(q.Value(5 + 3 * i));
                    ds->fieldByName(pn.name).setValue(q.Value(6 + 3 * i));
                }
            }
            // A null sum leaves the cell empty instead of showing 0.
            if (q.Value(vCol).isNull()) target.clear();
            else target.setAsMoney(value);
            ds->post();
            // The row is entered only after it has been posted, when the count includes it. Until
            // then the iterator is still valid for the comparison, as nothing has been inserted
            // since the lookup.
            if (it == rowOf.constEnd()) rowOf.insert(hk, ds->recordCount() - 1);
        }
    }

    // The totals row: the sums of the rows, a sum of 0 left empty; NOBI and
    // the rates follow from the totals themselves.
    Money sums[6];
    int idx[6];
    for (int i = 0; i < 6; ++i) idx[i] = ds->fieldIndex(QLatin1String(kValueFields[i]));
    // The sums are taken before the totals row is appended, so it does not count itself.
    for (int r = 0; r < ds->recordCount(); ++r)
        for (int i = 0; i < 6; ++i) sums[i] = sums[i] + Money::fromVariant(ds->valueAt(r, idx[i]));
    ds->append();
    ds->fieldByName(QStringLiteral("SORT_ID")).setValue(1);
    // A full-width space serves as the key, so the totals row differs from a data row whose key is
    // null.
    ds->field(keyField).setValue(QStringLiteral("　"));
    ds->fieldByName(n.cd).setValue(QStringLiteral("　"));
    ds->fieldByName(n.name).setValue(Pivot::TotalsCaption());
    for (int i = 0; i < 6; ++i)
        if (!sums[i].isZero()) ds->field(idx[i]).setAsMoney(sums[i]);
    ds->post();
    ds->first();

    auto r = std::make_unique<THikakuResult>(std::move(ds), n.id, in, passes);
    r->ConditionLine = ConditionLineOf(in);
    return r;
}

void THikakuWindow::ResultShown()
{
    // The titles take the month of the result, which can differ from the one now standing in the
    // dialog.
    if (const THikakuInput *in = ShownInput()) gridIni(in->Y, in->M);
    updateStepActions();
}

void THikakuWindow::gridIni(int y, int m)
{
    DBGrid1->setColumnTitleByField(QStringLiteral("ZENKI"), QStringLiteral("%1/%2;").arg(y - 1).arg(m));
    DBGrid1->setColumnTitleByField(QStringLiteral("KONKI"), QStringLiteral("%1/%2;").arg(y).arg(m));
    DBGrid1->setColumnTitleByField(QStringLiteral("ZENKI_RUIKEI"), QStringLiteral("～%1/%2;累計").arg(y - 1).arg(m));
    DBGrid1->setColumnTitleByField(QStringLiteral("KONKI_RUIKEI"), QStringLiteral("～%1/%2;累計").arg(y).arg(m));
}

// Returns null as long as no result is shown, so callers must test it. The pointer belongs to the
// result and must not be kept beyond the next run.
const THikakuInput *THikakuWindow::ShownInput() const
{
    auto *r = dynamic_cast<const THikakuResult *>(Result());
    return r ? &r->Input : nullptr;
}

QList<THikakuPass> THikakuWindow::ShownPasses() const
{
    auto *r = dynamic_cast<const THikakuResult *>(Result());
    return r ? r->Passes : QList<THikakuPass>();
}

void THikakuWindow::updateStepActions()
{
    const THikakuInput *in = ShownInput();
    // A step never leaves the years the dialog can name.
    A_ZENGETSU->setEnabled(in && (in->Y > 1900 || in->M > 1));
    // The previous step ends at January 1900 and the next one at December 2100.
    A_YOKUGETSU->setEnabled(in && (in->Y < 2100 || in->M < 12));
}

// Moves the shown month by one and runs again with otherwise unchanged conditions. It starts from
// the shown input, so edits made in the dialog since then play no part.
void THikakuWindow::step(int delta)
{
    const THikakuInput *shown = ShownInput();
    if (!shown) return;
    THikakuInput next = *shown;
    next.M += delta;
    // One correction is enough for a step of one month: January 2014 minus one gives month 0 and
    // becomes December 2013.
    if (next.M < 1) {
        next.M = 12;
        --next.Y;
    } else if (next.M > 12) {
        next.M = 1;
        ++next.Y;
    }
    if (next.Y < 1900 || next.Y > 2100) return;
    bool ok = false;
    {
        WaitCursor wait;
        m_running = &next;
        // m_running points to a local variable, so it is reset on every way out of this block,
        // exceptions included.
        struct Reset {
            const THikakuInput *&p;
            ~Reset() { p = nullptr; }
        } reset{m_running};
        ok = A_EXECSQLExecute();
    }
    // The stepped month counts only when its run succeeded.
    if (!ok) return;
    Committed = next;
    HasCommitted = true;
    if (m_dialog) {
        m_dialog->E_S_Y->setValue(next.Y);
        m_dialog->E_S_M->setValue(next.M);
        // The dialog covers a single month, so both ends of its committed range move together.
        m_dialog->Y1 = m_dialog->Y2 = next.Y;
        m_dialog->M1 = m_dialog->M2 = next.M;
    }
}

// Sorts by the clicked column and switches direction with each click. SORT_KUBUN names the
// direction the next click will give, not the one on display, and it is shared by all columns.
void THikakuWindow::DBGrid1TitleClick(const QString &field)
{
    auto *r = dynamic_cast<THikakuResult *>(Result());
    if (!r || field.isEmpty()) return;
    Dataset &ds = r->Data();
    const int row = CurrentRow();
    const QVariant key = row >= 0 ? r->RowKey(row) : QVariant();
    const QString selected = SelectedFieldName();
    QStringList tie = Hikaku::TieBreak(m_hikaku.Dim).split(QLatin1Char(';'));
    // The clicked field already leads the index, so it is taken out of the tie-break list to avoid
    // naming it twice.
    tie.removeAll(field);
    ds.disableControls();
    ds.setIndexFieldNames(QStringLiteral("SORT_ID;") + field + QLatin1Char(';') + tie.join(QLatin1Char(';')));
    if (SORT_KUBUN == QStringLiteral("昇順")) {
        SORT_KUBUN = QStringLiteral("降順");
    } else {
        // Rank the rows in this ascending order from the count down to 1,
        // then order by the rank: descending, the totals row still last.
        const int n = ds.recordCount();
        const int sortCol = ds.fieldIndex(QStringLiteral("SORT_COLUMN"));
        // With three rows the ranks are 3, 2 and 1, so sorting by rank turns the order round. The
        // current index does not contain SORT_COLUMN, so writing the ranks does not move rows
        // during the loop.
        for (int i = 0; i < n; ++i) {
            ds.setRecNo(i + 1);
            ds.edit();
            ds.field(sortCol).setValue(n - i);
            ds.post();
        }
        SORT_KUBUN = QStringLiteral("昇順");
        ds.setIndexFieldNames(QStringLiteral("SORT_ID;SORT_COLUMN;") + Hikaku::TieBreak(m_hikaku.Dim));
    }
    ds.enableControls();
    // The cursor returns to the row with the same key, wherever the sort has put it. Without an
    // earlier selection, or if the key is not found, it goes to the first row.
    const int again = key.isValid() || row >= 0 ? r->RowOfKey(key) : 0;
    SelectCell(qMax(0, again), selected);
    DBGrid1->viewport()->update();
}

// Describes the selected cell for a drill: the conditions of the shown run, the period of the
// cell's column and the key of its row. Without a result only the source is filled.
TDrillContext THikakuWindow::DrillContext(bool monthOnly) const
{
    TDrillContext c;
    c.source = m_hikaku.Window.Kind;
    auto *r = dynamic_cast<const THikakuResult *>(Result());
    if (!r) return c;
    c.conditions = r->Input.Conditions;
    c.conditions.periodOn = true;
    const QString field = SelectedFieldName();
    // Columns without a pass of their own, such as NOBI, fall back to the chosen month, as does
    // every column when monthOnly is set.
    const THikakuPass *pass = &r->Passes[0];
    if (!monthOnly)
        for (const THikakuPass &p : r->Passes)
            if (p.field == field) pass = &p;
    c.start = c.conditions.start = pass->from;
    c.end = c.conditions.end = pass->to;
    const int row = CurrentRow();
    // The totals row adds no key, so a drill from it covers everything the conditions admit. A
    // null key is passed on as a null string, which still marks the row as chosen.
    if (row >= 0 && row < r->DataRowCount()) {
        const QVariant key = r->RowKey(row);
        c.keys.append({condRowOf(m_hikaku.Dim), key.isNull() ? QString() : key.toString()});
    }
    return c;
}

void THikakuWindow::drillUriage()
{
    const QString f = SelectedFieldName();
    // Only these four columns stand for one period of sales. A difference or a rate combines two
    // periods, so nothing opens from it.
    if (f != QLatin1String("KONKI") && f != QLatin1String("ZENKI") && f != QLatin1String("KONKI_RUIKEI")
        && f != QLatin1String("ZENKI_RUIKEI"))
        return;
    OpenDrillTarget(QStringLiteral("URIAGE"), DrillContext(false));
}

void THikakuWindow::drillZenkihi()
{
    const THikakuInput *in = ShownInput();
    if (!in) return;
    // The month's fiscal year must be one the target's year field can name.
    const int k = DM_db_lookup ? DM_db_lookup->KESSANTSUKI() : 12;
    // A month late in 2100 can belong to fiscal year 2101, so the shown month being in range is
    // not enough. A closing month outside 1 to 12 skips this test.
    if (k >= 1 && k <= 12 && TDM_p::FISCAL_YEAR(in->Y, in->M, k) > 2100) return;
    // The target compares whole fiscal years, so it gets the chosen month whichever column is
    // selected.
    OpenDrillTarget(QStringLiteral("SUII_ZENKIHI"), DrillContext(true));
}

void THikakuWindow::StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &st)
{
    // The base styling comes first, because the colours set below are meant to override it.
    TReportWindow::StyleCell(grid, index, st);
    auto *r = dynamic_cast<THikakuResult *>(Result());
    const bool money = isValue(st.fieldName);
    // The selected value cell gets its own background and a frame, in the totals row too.
    // Descriptive cells outside the totals row get the grid colour. The fixed numbers apply only
    // while DM_p does not exist.
    if (st.current && money) {
        st.background = TDM_p::toColor(DM_p ? DM_p->SELECT_GRID_COLOR : 16771281);
        st.frameTop = st.frameBottom = st.frameLeft = st.frameRight = true;
        st.frameColor = TDM_p::toColor(DM_p ? DM_p->SELECT_GRID_BORDER_COLOR : 15247206);
    } else if (!st.totals && !money) {
        st.background = TDM_p::toColor(DM_p ? DM_p->GRID_COLOR : 14215166);
    }
    if (!r || !money) return;
    const Money v = Money::fromVariant(index.data(KivunaRole::ValueRole));
    // Rates below 100 % and amounts of 0 or less in red, the totals row included.
    const bool red = isRate(st.fieldName) ? v < Money::fromDouble(100) : !(v > Money());
    st.text = red ? QColor(Qt::red) : grid->palette().color(QPalette::Text);
}

void THikakuWindow::ApplyCaptions()
{
    if (m_hikaku.Word.isEmpty() || !DM_db_lookup) return;
    const bool store = m_hikaku.Word == QLatin1String("TENPO");
    const QString w = store ? DM_db_lookup->TenpoWord() : DM_db_lookup->SyohinWord();
    setWindowTitle(w + QStringLiteral("別前年比較表"));
    N1->setTitle(w + QStringLiteral("別前年比較表(&A)"));
    Panel4->setCaption(QStringLiteral("【") + w + QStringLiteral("別前年比較表】"));
    // The name column is titled with the same configured word as the window.
    DBGrid1->setColumnTitleByField(store ? QStringLiteral("TENPO_NAME") : QStringLiteral("SYOHIN_NAME"), w);
}

// ---- the four windows -----------------------------------------------------------------------------------------

TF_hikaku_tenpo_m::TF_hikaku_tenpo_m(QWidget *owner)
    : THikakuWindow(owner, Comparisons::Def(Comparisons::Tenpo), F_hikaku_tenpo_m_sql, DialogRelease(F_hikaku_tenpo_m_sql))
{
}
TF_hikaku_tenpo_m::~TF_hikaku_tenpo_m()
{
    // The check keeps a window that is closing from clearing the pointer of another instance that
    // has taken its place.
    if (F_hikaku_tenpo_m == this) F_hikaku_tenpo_m = nullptr;
}

TF_hikaku_class_m::TF_hikaku_class_m(QWidget *owner)
    : THikakuWindow(owner, Comparisons::Def(Comparisons::Class), F_hikaku_class_m_sql, DialogRelease(F_hikaku_class_m_sql))
{
}
TF_hikaku_class_m::~TF_hikaku_class_m()
{
    if (F_hikaku_class_m == this) F_hikaku_class_m = nullptr;
}

TF_hikaku_group_m::TF_hikaku_group_m(QWidget *owner)
    : THikakuWindow(owner, Comparisons::Def(Comparisons::Group), F_hikaku_group_m_sql, DialogRelease(F_hikaku_group_m_sql))
{
}
TF_hikaku_group_m::~TF_hikaku_group_m()
{
    if (F_hikaku_group_m == this) F_hikaku_group_m = nullptr;
}

TF_hikaku_syohin_m::TF_hikaku_syohin_m(QWidget *owner)
    : THikakuWindow(owner, Comparisons::Def(Comparisons::Syohin), F_hikaku_syohin_m_sql, DialogRelease(F_hikaku_syohin_m_sql))
{
}
TF_hikaku_syohin_m::~TF_hikaku_syohin_m()
{
    if (F_hikaku_syohin_m == this) F_hikaku_syohin_m = nullptr;
}
