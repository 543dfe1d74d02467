#include "tallies/Tally.h"

#include "core/DMp.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "tallies/PivotModel.h"
#include "core/WaitCursor.h"
#include "data/Connection.h"

#include <QAction>

TF_syukei_tenpo_d *F_syukei_tenpo_d = nullptr;
TF_syukei_class_d *F_syukei_class_d = nullptr;
TF_syukei_group_d *F_syukei_group_d = nullptr;
TF_syukei_syohin_d *F_syukei_syohin_d = nullptr;
TF_syukei_tenpo_m *F_syukei_tenpo_m = nullptr;
TF_syukei_class_m *F_syukei_class_m = nullptr;
TF_syukei_group_m *F_syukei_group_m = nullptr;
TF_syukei_syohin_m *F_syukei_syohin_m = nullptr;

// A window clears its global when it goes, also with the window that opened it.
#define KIVUNA_TALLY_DTOR(Cls) \
    Cls::~Cls() \
    { \
        if (F_##Cls == this) F_##Cls = nullptr; \
    }
#define F_TF_syukei_tenpo_d F_syukei_tenpo_d
#define F_TF_syukei_class_d F_syukei_class_d
#define F_TF_syukei_group_d F_syukei_group_d
#define F_TF_syukei_syohin_d F_syukei_syohin_d
#define F_TF_syukei_tenpo_m F_syukei_tenpo_m
#define F_TF_syukei_class_m F_syukei_class_m
#define F_TF_syukei_group_m F_syukei_group_m
#define F_TF_syukei_syohin_m F_syukei_syohin_m
KIVUNA_TALLY_DTOR(TF_syukei_tenpo_d)
KIVUNA_TALLY_DTOR(TF_syukei_class_d)
KIVUNA_TALLY_DTOR(TF_syukei_group_d)
KIVUNA_TALLY_DTOR(TF_syukei_syohin_d)
KIVUNA_TALLY_DTOR(TF_syukei_tenpo_m)
KIVUNA_TALLY_DTOR(TF_syukei_class_m)
KIVUNA_TALLY_DTOR(TF_syukei_group_m)
KIVUNA_TALLY_DTOR(TF_syukei_syohin_m)

std::function<void(QWidget *, const TDrillContext &)> TTallyWindow::RevenueListTarget;
std::function<void(QWidget *, const TDrillContext &)> TTallyWindow::DailyTrendTarget;
std::function<void(QWidget *, const TDrillContext &)> TTallyWindow::MonthlyTrendTarget;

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

QList<TGridColumn> keyColumns(TRowDim dim)
{
    const QString code = QStringLiteral("コードNo");
    switch (dim) {
    case TRowDim::Tenpo: return {col("TENPO_CD", code, 60, true), col("TENPO_NAME", QStringLiteral("店舗名"), 180)};
    case TRowDim::Class: return {col("CLASS_CD", code, 60, true), col("CLASS_NAME", QStringLiteral("大分類"), 120)};
    case TRowDim::Group:
        return {col("GROUP_CD", code, 70, true), col("CLASS_CD", QStringLiteral("大分類;コードNo"), 70, true, false),
                col("CLASS_NAME", QStringLiteral("大分類"), 100), col("GROUP_NAME", QStringLiteral("小分類"), 100)};
    case TRowDim::Syohin:
        return {col("SYOHIN_CD", code, 60, true), col("SYOHIN_NAME", QStringLiteral("商品名"), 180),
                col("CLASS_CD", QStringLiteral("大分類;コードNo"), 70, true, false), col("CLASS_NAME", QStringLiteral("大分類"), 100),
                col("GROUP_CD", QStringLiteral("小分類;コードNo"), 70, true, false), col("GROUP_NAME", QStringLiteral("小分類"), 100)};
    }
    return {};
}

TTallyDef makeDef(TRowDim dim, bool monthly)
{
    static const char *const words[] = {"店舗", "大分類", "小分類", "商品"};
    static const char *const names[] = {"tenpo", "class", "group", "syohin"};
    static const char *const kinds[] = {"TENPO", "CLASS", "GROUP", "SYOHIN"};
    const int i = int(dim);
    TTallyDef d;
    d.Dim = dim;
    d.Monthly = monthly;
    const QString w = QString::fromUtf8(words[i]);
    d.Window.WindowName = QStringLiteral("F_syukei_%1_%2").arg(QLatin1String(names[i]), monthly ? "m" : "d");
    d.Window.Kind = QStringLiteral("SYUKEI_%1_%2").arg(QLatin1String(kinds[i]), monthly ? "M" : "D");
    d.Window.Caption = w + QStringLiteral("別集計表");
    d.Window.Title = QStringLiteral("【") + w + QStringLiteral("別集計表】");
    d.Window.MenuCaption = w + QStringLiteral("別集計表(&A)");
    d.Window.TwoGrids = true;
    d.Window.TitleHeight = monthly ? 18 : 30;
    d.KeyColumns = keyColumns(dim);
    d.Word = dim == TRowDim::Tenpo ? QStringLiteral("TENPO") : dim == TRowDim::Syohin ? QStringLiteral("SYOHIN") : QString();
    return d;
}

const QString kIdeoSpaces = QStringLiteral("　　");

// The result of a run together with what it was run for, so that drills
// read the conditions of the result they stand on.
class TTallyResult : public TPivotReportResult {
public:
    TTallyResult(std::unique_ptr<TPivotResult> r, int width, const TTallyInput &in, const QDate &from, const QDate &to)
        : TPivotReportResult(std::move(r), width), Input(in), From(from), To(to)
    {
    }
    TTallyInput Input;
    QDate From, To;
};

} // namespace

const TTallyDef &Tallies::Def(Kind k)
{
    static const TTallyDef defs[] = {
        makeDef(TRowDim::Tenpo, false), makeDef(TRowDim::Class, false), makeDef(TRowDim::Group, false),
        makeDef(TRowDim::Syohin, false), makeDef(TRowDim::Tenpo, true),  makeDef(TRowDim::Class, true),
        makeDef(TRowDim::Group, true),  makeDef(TRowDim::Syohin, true),
    };
    return defs[k];
}

TTallyWindow::TTallyWindow(QWidget *owner, const TTallyDef &def) : TReportWindow(owner, def.Window), m_tally(def)
{
    const TDimNames n = DimNames(def.Dim);
    DBGrid1->setTotalsCaptionField(n.name);
    A_URIAGE = AddDrillAction("A_URIAGE", QStringLiteral("売上明細(&M)"), QStringLiteral("選択しているセルの売上明細を表示します。"),
                              [this] { drill(RevenueListTarget, true); }, true);
    if (def.Monthly)
        A_SUII = AddDrillAction("A_SUII_M", QStringLiteral("月次推移(&D)"), QStringLiteral("選択している項目の月次推移を表示します。"),
                                [this] { drill(MonthlyTrendTarget, false); });
    else
        A_SUII = AddDrillAction("A_SUII_D", QStringLiteral("日次推移(&D)"), QStringLiteral("選択している項目の日次推移を表示します。"),
                                [this] { drill(DailyTrendTarget, false); });
    // A trend this program does not have yet is not offered.
    A_SUII->setVisible(def.Monthly ? bool(MonthlyTrendTarget) : bool(DailyTrendTarget));
    SetKeyColumns(def.KeyColumns);
}

bool TTallyWindow::EditConditions() { return ConditionEditor ? ConditionEditor(*this) : false; }

TPivotSpec TTallyWindow::SpecOf(const TTallyInput &in) const
{
    TPivotSpec spec;
    spec.dim = m_tally.Dim;
    spec.amounts = in.Amounts;
    spec.filter = in.Filter;
    if (m_tally.Monthly) {
        const QString closingDay = DM_db_lookup ? DM_db_lookup->SHIMEBI() : QStringLiteral("末日");
        spec.from = TDM_p::CALC_START_DATE(in.Y1, in.M1, closingDay);
        spec.to = TDM_p::CALC_END_DATE(in.Y2, in.M2, closingDay);
        spec.columns = PivotAxis::Months(in.Y1, in.M1, in.Y2, in.M2, closingDay);
    } else {
        if (!in.From.isValid() || !in.To.isValid()) throw TPeriodError(QStringLiteral("日付が不正です。"));
        spec.from = in.From;
        spec.to = in.To;
        spec.columns = PivotAxis::Days(in.From, in.To);
    }
    return spec;
}

QString TTallyWindow::ConditionLineOf(const QDate &s, const QDate &e, const TTallyInput &in)
{
    const QString f = QStringLiteral("yyyy/MM/dd");
    return QStringLiteral("日付： ") + s.toString(f) + QStringLiteral("～") + e.toString(f) + kIdeoSpaces + in.RowsLine
           + (in.Amounts ? QStringLiteral("データ： 売上 ") : QStringLiteral("データ： 数量 "));
}

std::unique_ptr<TReportResult> TTallyWindow::BuildResult()
{
    if (!HasCommitted) throw TPeriodError(QStringLiteral("条件が指定されていません。"));
    if (!DM_db_m) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    const TTallyInput in = Committed;
    const TPivotSpec spec = SpecOf(in);
    const int width = m_tally.Monthly ? 70 : in.Amounts ? 60 : 45;
    auto r = std::make_unique<TTallyResult>(Pivot::Run(DM_db_m->SQLC_DB, spec), width, in, spec.from, spec.to);
    r->ConditionLine = ConditionLineOf(spec.from, spec.to, in);
    return r;
}

TDrillContext TTallyWindow::DrillContext() const
{
    TDrillContext c;
    c.SourceKind = m_tally.Window.Kind;
    c.Dim = m_tally.Dim;
    auto *r = dynamic_cast<const TTallyResult *>(Result());
    if (!r) return c;
    const TPivotResult &p = r->Pivot();
    c.Amounts = r->Input.Amounts;
    c.SourceFilter = r->Input.Filter;
    c.From = r->From;
    c.To = r->To;
    const int col = p.periodColumnOf(SelectedFieldName());
    if (col >= 0) {
        c.From = p.columns[col].from;
        c.To = p.columns[col].to;
    }
    const int row = CurrentRow();
    if (row < 0 || row >= p.rowCount() || p.rows[size_t(row)].totals) {
        c.DimOff = true;
    } else {
        const TPivotResult::Row &rw = p.rows[size_t(row)];
        c.Key = rw.key;
        c.Code = rw.code;
        c.Name = rw.name;
    }
    return c;
}

void TTallyWindow::drill(const std::function<void(QWidget *, const TDrillContext &)> &target, bool cell)
{
    if (!target || !Result()) return;
    TDrillContext c = DrillContext();
    if (!cell) {
        // A trend takes the row over the whole period.
        auto *r = dynamic_cast<const TTallyResult *>(Result());
        c.From = r->From;
        c.To = r->To;
    }
    WaitCursor wait;
    target(this, c);
}

void TTallyWindow::StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &st)
{
    TReportWindow::StyleCell(grid, index, st);
    if (grid != DBGrid2 || st.current || st.totals || m_tally.Monthly) return;
    if (st.fieldName == QLatin1String("URIAGE") || st.fieldName == QLatin1String("SU")) return;
    const QString title = grid->columnTitle(st.gridColumn);
    if (title.contains(QStringLiteral("土"))) st.background = TDM_p::toColor(0xFBEAE3);
    else if (title.contains(QStringLiteral("日"))) st.background = TDM_p::toColor(0xDAE3FE);
}

void TTallyWindow::ApplyCaptions()
{
    if (m_tally.Word.isEmpty() || !DM_db_lookup) return;
    const bool store = m_tally.Word == QLatin1String("TENPO");
    const QString w = store ? DM_db_lookup->TenpoWord() : DM_db_lookup->SyohinWord();
    setWindowTitle(w + QStringLiteral("別集計表"));
    N1->setTitle(w + QStringLiteral("別集計表(&A)"));
    Panel4->setCaption(QStringLiteral("【") + w + QStringLiteral("別集計表】"));
    DBGrid1->setColumnTitleByField(store ? QStringLiteral("TENPO_NAME") : QStringLiteral("SYOHIN_NAME"), w);
}
