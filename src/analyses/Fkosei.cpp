#include "analyses/Fkosei.h"

#include "analyses/Fkosei_sql.h"
#include "core/ChartAxes.h"
#include "core/ChartText.h"
#include "core/DMp.h"
#include "core/WindowConventions.h"
#include "core/MultiTitleDBGrid.h"
#include "core/WaitCursor.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"
#include "data/Money.h"
#include "tallies/DatasetResult.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

TF_kosei_tenpo *F_kosei_tenpo = nullptr;
TF_kosei_class *F_kosei_class = nullptr;
TF_kosei_group *F_kosei_group = nullptr;
TF_kosei_syohin *F_kosei_syohin = nullptr;

namespace {
const QString kTotalsKey = QStringLiteral("9999999999");
// What an entry of the list beside the pie names: its slice's name and share.
constexpr int kNameRole = Qt::UserRole;
constexpr int kShareRole = Qt::UserRole + 1;

QString designWord(TRowDim dim)
{
    switch (dim) {
    case TRowDim::Tenpo: return QStringLiteral("店舗");
    case TRowDim::Class: return QStringLiteral("大分類");
    case TRowDim::Group: return QStringLiteral("小分類");
    default: return QStringLiteral("商品");
    }
}

TReportWindow::Def windowDef(TRowDim dim)
{
    const TDimNames n = DimNames(dim);
    TReportWindow::Def d;
    d.WindowName = QStringLiteral("F_kosei_") + n.word.toLower();
    d.Kind = QStringLiteral("KOSEI_") + n.word;
    d.Caption = designWord(dim) + QStringLiteral("別構成比");
    d.Title = QStringLiteral("【") + d.Caption + QStringLiteral("】");
    d.MenuCaption = d.Caption + QStringLiteral("(&A)");
    d.TwoGrids = false;
    d.TitleHeight = 18;
    d.StatusHint = QStringLiteral("行ダブルクリックで売上明細表示");
    d.FitField = n.name;
    return d;
}

TGridColumn col(const QString &field, const QString &title, int width, bool centred = false)
{
    TGridColumn c(field, title);
    c.Width = width;
    if (centred) c.Alignment = Qt::AlignHCenter;
    c.TitleAlignment = Qt::AlignHCenter;
    return c;
}

CondRow condRowOf(TRowDim dim)
{
    switch (dim) {
    case TRowDim::Tenpo: return CondRow::Tenpo;
    case TRowDim::Class: return CondRow::Class;
    case TRowDim::Group: return CondRow::Group;
    default: return CondRow::Syohin;
    }
}

// The result of a run with the conditions it was run for.
class TKoseiResult : public TDatasetResult {
public:
    TKoseiResult(std::unique_ptr<Dataset> ds, const QString &key, const TConditions &c)
        : TDatasetResult(std::move(ds), key, true), Conditions(c)
    {
    }
    TConditions Conditions;
};
} // namespace

// ---- pie slices ---------------------------------------------------------------------------

QString PiePercentText(double percent) { return QString::number(percent, 'f', 1) + QStringLiteral(" %"); }

QList<TPieSlice> MergePieSlices(const QList<double> &values, const QStringList &labels, double threshold)
{
    double sumAbs = 0;
    for (double v : values) sumAbs += std::fabs(v);
    QList<TPieSlice> out;
    double merged = 0;
    bool any = false;
    for (int i = 0; i < values.size(); ++i) {
        const double a = std::fabs(values[i]);
        const double share = sumAbs != 0 ? a * 100 / sumAbs : 0;
        if (threshold > 0 && sumAbs != 0 && share < threshold) {
            merged += a;
            any = true;
            continue;
        }
        out.append({labels.value(i), a, share, i});
    }
    if (any) out.append({QStringLiteral("その他"), merged, merged * 100 / sumAbs, int(values.size())});
    return out;
}

QColor PieMergedColor() { return QColor(0xC0C0C0); }

QColor PieSliceColor(int i)
{
    // The first colours are the chart's usual palette (without its greys);
    // past them, hues round the circle by the golden angle in two
    // saturations and three brightnesses, each taken only when it lies far
    // enough from every colour before it (and from the merged slice's grey).
    // The colours are made once, in order, and kept.
    static QList<QColor> colours = [] {
        QList<QColor> l;
        for (QRgb c : {0xFF0000u, 0x008000u, 0xFFFF00u, 0x0000FFu, 0xFF00FFu, 0x008080u, 0x000080u, 0x800000u, 0x00FF00u,
                       0x808000u, 0x800080u, 0x00FFFFu, 0xFFA500u, 0x4B0082u})
            l.append(QColor(c));
        return l;
    }();
    static int step = 0;
    static double nearest = 96;   // the least distance in RGB, lowered when no candidate keeps it
    static int misses = 0;
    if (i < 0) i = 0;
    auto distance = [](const QColor &a, const QColor &b) {
        const double r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
        return std::sqrt(r * r + g * g + bl * bl);
    };
    while (colours.size() <= i) {
        ++step;
        const double hue = std::fmod(step * 0.6180339887498949, 1.0);
        double saturation = step % 2 ? 1.0 : 0.6;
        double value = (step / 2) % 3 == 0 ? 0.9 : (step / 2) % 3 == 1 ? 0.6 : 0.75;
        if (nearest < 8) {
            // Thousands of slices: saturation and brightness vary freely too.
            saturation = 0.5 + 0.5 * std::fmod(step * 0.5698402909980532, 1.0);
            value = 0.4 + 0.55 * std::fmod(step * 0.7548776662466927, 1.0);
        }
        const QColor c = QColor::fromHsvF(float(hue), float(saturation), float(value));
        bool apart = distance(c, PieMergedColor()) >= nearest;
        for (int k = 0; apart && k < colours.size(); ++k) apart = distance(c, colours[k]) >= std::max(nearest, 1.0);
        if (apart) {
            colours.append(c);
            misses = 0;
        } else if (++misses > 64) {
            nearest /= 1.5;
            misses = 0;
        }
    }
    return colours[i];
}

// ---- the windows ----------------------------------------------------------------------------

TF_kosei_tenpo::TF_kosei_tenpo(QWidget *owner)
    : TKoseiWindow(owner, TRowDim::Tenpo, F_kosei_tenpo_sql, DialogRelease(F_kosei_tenpo_sql))
{
}
TF_kosei_tenpo::~TF_kosei_tenpo()
{
    if (F_kosei_tenpo == this) F_kosei_tenpo = nullptr;
}

TF_kosei_class::TF_kosei_class(QWidget *owner)
    : TKoseiWindow(owner, TRowDim::Class, F_kosei_class_sql, DialogRelease(F_kosei_class_sql))
{
}
TF_kosei_class::~TF_kosei_class()
{
    if (F_kosei_class == this) F_kosei_class = nullptr;
}

TF_kosei_group::TF_kosei_group(QWidget *owner)
    : TKoseiWindow(owner, TRowDim::Group, F_kosei_group_sql, DialogRelease(F_kosei_group_sql))
{
}
TF_kosei_group::~TF_kosei_group()
{
    if (F_kosei_group == this) F_kosei_group = nullptr;
}

TF_kosei_syohin::TF_kosei_syohin(QWidget *owner)
    : TKoseiWindow(owner, TRowDim::Syohin, F_kosei_syohin_sql, DialogRelease(F_kosei_syohin_sql))
{
}
TF_kosei_syohin::~TF_kosei_syohin()
{
    if (F_kosei_syohin == this) F_kosei_syohin = nullptr;
}

TKoseiWindow::TKoseiWindow(QWidget *owner, TRowDim dim, TKoseiConditionDialog *dialog, std::function<void()> releaseDialog)
    : TChartReportWindow(owner, windowDef(dim), dialog, std::move(releaseDialog), true), m_dim(dim)
{
    const TDimNames n = DimNames(dim);
    if (dialog) Threshold = dialog->CommittedThreshold();
    DBGrid1->setTotalsCaptionField(n.name);
    DBGrid1->setToolTip(QStringLiteral("行ダブルクリックで売上明細表示"));
    A_URIAGE = AddDrillAction("A_URIAGE", QStringLiteral("売上明細(&M)"), QStringLiteral("選択している行の売上明細を表示します。"),
                              [this] { drillUriage(); }, true);

    // These windows' file button has no hint.
    A_FILE->setToolTip(QString());
    A_FILE->setStatusTip(QString());

    // The charts, left of the grid.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto page = [this](const QString &title, QChartView **view, QList<QCheckBox *> boxes) {
        auto *w = new QWidget(PageControl1);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(2, 2, 2, 2);
        auto *legend = new QVBoxLayout;
        for (QCheckBox *b : boxes) legend->addWidget(b);
        if (view == &Chart1) {
            // The slices whose labels do not fit in the pie chart, by name.
            LB_PIE_LEGEND = new QListWidget(w);
            LB_PIE_LEGEND->setObjectName(QStringLiteral("LB_PIE_LEGEND"));
            LB_PIE_LEGEND->setFixedWidth(150);
            LB_PIE_LEGEND->setFrameShape(QFrame::NoFrame);
            LB_PIE_LEGEND->setSelectionMode(QAbstractItemView::NoSelection);
            LB_PIE_LEGEND->setFocusPolicy(Qt::NoFocus);
            LB_PIE_LEGEND->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            LB_PIE_LEGEND->setTextElideMode(Qt::ElideRight);
            LB_PIE_LEGEND->hide();
            legend->addWidget(LB_PIE_LEGEND, 1);
            // The check boxes stay together at the top while the list is hidden.
            legend->addStretch(0);
        } else {
            legend->addStretch();
        }
        h->addLayout(legend);
        auto *chart = new QChart;
        chart->setBackgroundBrush(Qt::white);
        chart->legend()->hide();
        *view = new QChartView(chart, w);
        (*view)->setRenderHint(QPainter::Antialiasing);
        (*view)->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(*view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &p) {
            QMenu m;
            m.addAction(A_GRAPH_EXPORT);
            m.exec((*view)->mapToGlobal(p));
        });
        h->addWidget(*view, 1);
        PageControl1->addTab(w, title);
    };
    auto box = [this](const QString &text, bool on) {
        auto *b = new QCheckBox(text, this);
        b->setChecked(on);
        return b;
    };
    CB_P_URIAGE = box(QStringLiteral("売上"), true);
    CB_P_SU = box(QStringLiteral("数量"), false);
    CB_S_URIAGE = box(QStringLiteral("売上"), true);
    CB_S_SU = box(QStringLiteral("数量"), false);
    page(QStringLiteral("円グラフ(&E)"), &Chart1, {CB_P_URIAGE, CB_P_SU});
    page(QStringLiteral("棒グラフ(&B)"), &Chart2, {CB_S_URIAGE, CB_S_SU});
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart2->setObjectName(QStringLiteral("Chart2"));

    P_URIAGE = new QPieSeries(this);
    P_URIAGE->setName(QStringLiteral("売上"));
    P_SU = new QPieSeries(this);
    P_SU->setName(QStringLiteral("数量"));
    Chart1->chart()->addSeries(P_URIAGE);
    Chart1->chart()->addSeries(P_SU);
    P_SU->setVisible(false);
    // The labels are in the legend's font.
    ChartText::UseFont(Chart1->chart());
    // The pies fill the chart: the layout places them, their labels and the
    // picture's legend in it.
    Chart1->chart()->setMargins(QMargins());
    Chart1->chart()->setBackgroundRoundness(0);
    if (Chart1->chart()->layout()) Chart1->chart()->layout()->setContentsMargins(0, 0, 0, 0);
    // The labels follow the chart's size (once it has settled: one layout
    // for however many changes came meanwhile), in the picture too.
    connect(Chart1->chart(), &QGraphicsWidget::geometryChanged, this, [this] {
        if (m_layoutPending) return;
        m_layoutPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_layoutPending = false;
                layoutPies();
            },
            Qt::QueuedConnection);
    });
    ChartAxes::SetPictureHook(Chart1->chart(), [this](bool) { layoutPies(); });
    for (QPieSeries *pie : {P_URIAGE, P_SU}) {
        connect(pie, &QPieSeries::clicked, this, [this](QPieSlice *s) { P_SUClick(s->property("point").toInt()); });
        connect(pie, &QPieSeries::doubleClicked, this, [this](QPieSlice *s) { P_SUDblClick(s->property("point").toInt()); });
        // The pointer resting on a slice shows its name and share (with both
        // pies, its pie's too): a slice without a label is found by more
        // than its colour.
        connect(pie, &QPieSeries::hovered, this, [this, pie](QPieSlice *s, bool on) {
            Chart1->chart()->setToolTip(on ? SliceTip(pie, s) : QString());
        });
    }
    connect(CB_P_URIAGE, &QCheckBox::toggled, this, [this](bool on) {
        P_URIAGE->setVisible(on);
        layoutPies();
    });
    connect(CB_P_SU, &QCheckBox::toggled, this, [this](bool on) {
        P_SU->setVisible(on);
        layoutPies();
    });
    layoutPies();

    QChart *c2 = Chart2->chart();
    S_URIAGE = new QBarSeries(this);
    S_URIAGE->setName(QStringLiteral("売上"));
    m_bars = new QBarSet(QStringLiteral("売上"));
    m_bars->setColor(QColor(0, 255, 0));
    S_URIAGE->append(m_bars);
    S_SU = new QLineSeries(this);
    S_SU->setName(QStringLiteral("数量"));
    QPen pen(QColor(0, 0, 0xA0));
    pen.setWidth(2);
    S_SU->setPen(pen);
    S_SU->setPointsVisible(true);
    c2->addSeries(S_URIAGE);
    c2->addSeries(S_SU);
    ChartAxes::UseThousandsSeparators(c2);
    m_axisX = new TCategoryLabelsAxis(this);
    // The names stand level where they have room, turned where they have not.
    m_axisX->setLabelsAngle(-90);
    m_axisX->SetTurnWhenNeeded(true);
    m_axisLeft = new QValueAxis(this);
    m_axisLeft->setTitleText(QStringLiteral("売上"));
    m_axisRight = new QValueAxis(this);
    m_axisRight->setTitleText(QStringLiteral("数量"));
    ChartAxes::ScaleValueAxis(m_axisLeft, 0, 0);
    ChartAxes::ScaleValueAxis(m_axisRight, 0, 0);
    m_axisX->AttachTo(c2);
    c2->addAxis(m_axisLeft, Qt::AlignLeft);
    c2->addAxis(m_axisRight, Qt::AlignRight);
    ChartText::UseFont(c2);
    ChartAxes::KeepValueLabelsWhole(c2);
    S_URIAGE->attachAxis(m_axisX);
    S_URIAGE->attachAxis(m_axisLeft);
    S_SU->attachAxis(m_axisX);
    S_SU->attachAxis(m_axisRight);
    S_SU->setVisible(false);
    auto legendClick = [this] {
        S_URIAGE->setVisible(CB_S_URIAGE->isChecked());
        S_SU->setVisible(CB_S_SU->isChecked());
        // Chart2ClickLegend: the right axis' grid lines unless both show.
        m_axisRight->setGridLineVisible(!(S_URIAGE->isVisible() && S_SU->isVisible()));
        // An axis goes with its series: no scale for what is not drawn.
        m_axisLeft->setVisible(S_URIAGE->isVisible());
        m_axisRight->setVisible(S_SU->isVisible());
    };
    connect(CB_S_URIAGE, &QCheckBox::toggled, this, legendClick);
    connect(CB_S_SU, &QCheckBox::toggled, this, legendClick);
    legendClick();

    // The charts take the room; the grid keeps its panel at the right.
    AddWidePane(PageControl1, 428);

    const QString nameTitle = dim == TRowDim::Tenpo ? QStringLiteral("店舗名") : dim == TRowDim::Syohin ? QStringLiteral("商品名") : designWord(dim);
    SetKeyColumns({col(n.cd, QStringLiteral("コードNo"), 70, true), col(n.name, nameTitle, 145), col(QStringLiteral("SU"), QStringLiteral("数量"), 60),
                   col(QStringLiteral("URIAGE"), QStringLiteral("売上"), 80), col(QStringLiteral("KOSEIHI_URIAGE"), QStringLiteral("構成比"), 50)});
    ApplyCaptions();
}

TKoseiWindow::~TKoseiWindow() = default;

TKoseiConditionDialog *TKoseiWindow::Dialog() const { return static_cast<TKoseiConditionDialog *>(TChartReportWindow::Dialog()); }

void TKoseiWindow::layoutPies()
{
    if (m_layingOut) return;
    QChart *chart = Chart1->chart();
    // The picture names the slices without a label in a legend of its own
    // at its left; on screen the list beside the chart does.
    const bool picture = ChartAxes::InPicture(chart);
    QList<QPieSeries *> shown;
    for (QPieSeries *p : {P_URIAGE, P_SU})
        if (p->isVisible()) shown << p;
    const QSizeF size = chart->size();
    TPieLayoutRequest request;
    request.size = size;
    request.font = chart->legend()->font();
    request.legendInside = picture;
    for (QPieSeries *pie : std::as_const(shown)) {
        request.titles << pie->name();
        QList<TPieLayoutSlice> slices;
        for (const TPieSlice &s : Slices(pie == P_URIAGE)) slices.append({s.label, PiePercentText(s.percent), s.value});
        request.pies << slices;
    }
    // Nothing to do where the size and what is drawn are as last laid out
    // (a resize that left the chart as it was, the changes a picture made
    // and undid).
    if (m_laidOut && m_laidOut->request == request && m_laidOut->shown == shown) return;
    m_layingOut = true;
    m_laidOut = LaidOut{request, shown};
    if (size.width() > 0 && size.height() > 0) {
        m_layout = LayoutPies(request);
    } else {
        m_layout = TPieLayout();
        m_layout.size = size;
    }
    if (picture) m_pictureLayout = m_layout;
    // The pies where the layout put them: the plot area is the whole chart
    // (and the chart's background goes with it).
    if (size.width() > 0 && size.height() > 0 && chart->plotArea() != QRectF(QPointF(0, 0), size)) {
        chart->setPlotArea(QRectF(QPointF(0, 0), size));
        if (chart->layout()) {
            chart->layout()->invalidate();
            chart->layout()->activate();
        }
    }
    const qreal side = qMin(size.width(), size.height());
    for (int k = 0; k < shown.size() && k < m_layout.centres.size(); ++k) {
        shown[k]->setPieSize(side > 0 ? qBound<qreal>(0, 2 * m_layout.radii[k] / side, 1) : 0);
        shown[k]->setHorizontalPosition(m_layout.centres[k].x() / size.width());
        shown[k]->setVerticalPosition(m_layout.centres[k].y() / size.height());
    }
    for (int k = 0; k < shown.size() && k < m_layout.radii.size(); ++k) setSliceBorders(shown[k], m_layout.radii[k]);
    drawPieTexts(shown);
    // The list beside the chart names the slices whose names the chart does
    // not show whole: without a label, or with a shortened one.
    if (!picture) {
        LB_PIE_LEGEND->clear();
        QList<QList<bool>> named;
        for (QPieSeries *pie : std::as_const(shown)) named.append(QList<bool>(pie->count(), false));
        for (const TPieLabel &l : std::as_const(m_layout.labels))
            if (!l.shortened) named[l.pie][l.slice] = true;
        for (int k = 0; k < shown.size(); ++k) {
            const QList<TPieSlice> slices = Slices(shown[k] == P_URIAGE);
            // With both pies, an entry says which one it belongs to.
            const QString tag = shown.size() > 1 ? shown[k]->name() + QLatin1Char(' ') : QString();
            for (int i = 0; i < slices.size() && i < shown[k]->count(); ++i) {
                if (named[k][i]) continue;
                QPixmap swatch(10, 10);
                swatch.fill(shown[k]->slices()[i]->color());
                const QString share = tag + PiePercentText(slices[i].percent);
                auto *item = new QListWidgetItem(QIcon(swatch), slices[i].label.isEmpty() ? share : slices[i].label + QLatin1Char(' ') + share);
                item->setData(kNameRole, slices[i].label);
                item->setData(kShareRole, share);
                LB_PIE_LEGEND->addItem(item);
            }
        }
        LB_PIE_LEGEND->setVisible(LB_PIE_LEGEND->count() > 0);
        fitPieLegend(request);
        // The chart takes the room the list leaves now (and is laid out
        // again for it), not later.
        if (QLayout *page = LB_PIE_LEGEND->parentWidget()->layout()) page->activate();
    }
    m_layingOut = false;
}

void TKoseiWindow::fitPieLegend(const TPieLayoutRequest &request)
{
    // The whole of every name of the pies, with room for the scroll bar, as
    // long as the pie keeps kPieRoom pixels of the page: as wide whichever
    // slices the list names, so that its width does not follow the labels
    // it leaves to the list (nor the labels its width). A name that still
    // does not fit ends in an ellipsis, its share kept, and shows whole as
    // its tooltip.
    constexpr int kPieRoom = 240;
    QListWidget *l = LB_PIE_LEGEND;
    if (l->count() == 0) return;
    const QFontMetrics fm(l->font());
    int widest = 0;
    for (int k = 0; k < request.pies.size(); ++k) {
        // With both pies an entry names its pie before the share.
        const QString tag = request.pies.size() > 1 ? request.titles.value(k) + QLatin1Char(' ') : QString();
        for (const TPieLayoutSlice &s : request.pies[k]) widest = qMax(widest, fm.horizontalAdvance(s.name + QLatin1Char(' ') + tag + s.share));
    }
    const int names = widest + l->sizeHintForIndex(l->model()->index(0, 0)).width() - fm.horizontalAdvance(l->item(0)->text());
    const int around = 2 * l->frameWidth() + l->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, l);
    const QWidget *page = l->parentWidget();
    int width = qMin(names + around + 4, qMax(150, page->width() - kPieRoom));
    // A row's margins measure a pixel more or less with its text, and the
    // first row is whichever the labels leave to the list: a width a pixel
    // or two below the present one is not taken, or the list and the
    // chart beside it would take turns laying each other out without end.
    auto setWidth = [l](int w) {
        if (l->minimumWidth() == l->width() && w < l->width() && l->width() - w <= 2) return;
        if (l->width() != w || l->minimumWidth() != w) l->setFixedWidth(w);
    };
    if (names <= width - around) return setWidth(width);
    // An entry too wide for its row takes two: its name, then its share.
    // A name too wide for a row of its own ends in "…", keeping at least
    // three characters and more than it has in common with the start of
    // any other name in the list, so that no two entries read alike.
    // Measured over every name of the pies, whichever the list names now,
    // so that the list's width does not follow the labels.
    QStringList others;
    for (const QList<TPieLayoutSlice> &pie : request.pies)
        for (const TPieLayoutSlice &s : pie) others << s.name;
    others.removeDuplicates();
    auto cut = [](const QString &name, int k) {
        if (k > 0 && k < name.size() && name[k - 1].isHighSurrogate()) --k;
        return name.left(k).trimmed() + QChar(0x2026);
    };
    const int round = l->sizeHintForIndex(l->model()->index(0, 0)).width() - fm.horizontalAdvance(l->item(0)->text());
    int neededWidth = 0;
    for (int k = 0; k < request.pies.size(); ++k)
        for (const TPieLayoutSlice &slice : request.pies[k]) {
            const QString &name = slice.name;
            int common = 0;
            for (const QString &o : std::as_const(others)) {
                if (o == name) continue;
                int n = 0;
                while (n < name.size() && n < o.size() && name[n] == o[n]) ++n;
                common = qMax(common, n);
            }
            const int least = qMax(3, common + 1);
            const QString shortest = least < name.size() ? cut(name, least) : name;
            const QString share = request.pies.size() > 1 ? request.titles.value(k) + QLatin1Char(' ') + slice.share : slice.share;
            neededWidth = qMax(neededWidth, round + qMax(fm.horizontalAdvance(shortest), fm.horizontalAdvance(share)));
        }
    // The list is at least as wide as the shortest names that tell the
    // entries apart, as far as the page leaves the pie some room.
    constexpr int kLeastPie = 120;
    const int atLeast = qMin(neededWidth + around + 4, qMax(150, page->width() - kLeastPie));
    width = qMax(width, atLeast);
    setWidth(width);
    for (int i = 0; i < l->count(); ++i) {
        QListWidgetItem *item = l->item(i);
        const QString whole = item->text();
        // What the row puts round its text (swatch, margins).
        const int round = l->sizeHintForIndex(l->model()->index(i, 0)).width() - fm.horizontalAdvance(whole);
        const int room = width - around - round;
        const QString name = item->data(kNameRole).toString();
        if (fm.horizontalAdvance(whole) <= room || name.isEmpty()) continue;
        const QString share = item->data(kShareRole).toString();
        // As much of the name as its row has room for (which is what tells
        // it apart wherever the page leaves the list that room), three
        // characters at least.
        QString line = name;
        if (fm.horizontalAdvance(name) > room && name.size() > 3) {
            int k = 3;
            while (k + 1 < name.size() && fm.horizontalAdvance(cut(name, k + 1)) <= room) ++k;
            line = cut(name, k);
        }
        item->setText(line + QLatin1Char('\n') + share);
        item->setToolTip(whole);
    }
}

void TKoseiWindow::setSliceBorders(QPieSeries *pie, qreal radius)
{
    // The white line between two slices is never wider than an eighth of
    // the narrower one at the pie's rim (one pixel at most): a slice too
    // narrow for a line of half a pixel is outlined in its own colour
    // instead, which also closes the seams between the slices' fills.
    const QList<QPieSlice *> slices = pie->slices();
    const int n = int(slices.size());
    double sum = 0;
    for (QPieSlice *s : slices) sum += std::fabs(s->value());
    auto arc = [&](int i) { return sum > 0 ? radius * 2 * M_PI * std::fabs(slices[(i + n) % n]->value()) / sum : 0.0; };
    for (int i = 0; i < n; ++i) {
        // A whole circle parts nothing.
        const qreal width = n > 1 ? qMin<qreal>(1, std::min({arc(i - 1), arc(i), arc(i + 1)}) / 8) : 0;
        slices[i]->setPen(width >= 0.5 ? QPen(Qt::white, width) : QPen(slices[i]->color(), 1));
    }
}

void TKoseiWindow::drawPieTexts(const QList<QPieSeries *> &shown)
{
    QChart *chart = Chart1->chart();
    delete m_pieTexts;
    m_pieTexts = new QGraphicsRectItem(chart);
    m_pieTexts->setPen(Qt::NoPen);
    m_pieTexts->setZValue(10);
    m_pieTexts->setAcceptedMouseButtons(Qt::NoButton);
    const QFont font = chart->legend()->font();
    const QBrush ink = chart->legend()->labelBrush();
    auto text = [&](const QString &t, const QRectF &box, bool rightAligned) {
        auto *item = new QGraphicsSimpleTextItem(t, m_pieTexts);
        item->setFont(font);
        item->setBrush(ink);
        item->setPos(box.topLeft());
        ChartText::SetAnchor(item, rightAligned ? ChartText::Anchor::End : ChartText::Anchor::Start);
    };
    for (const TPieLabel &l : std::as_const(m_layout.labels)) {
        QPainterPath path;
        path.addPolygon(l.leader);
        auto *leader = new QGraphicsPathItem(path, m_pieTexts);
        leader->setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        text(l.text, l.box, l.rightAligned);
    }
    for (int k = 0; k < shown.size() && k < m_layout.titles.size(); ++k)
        if (!m_layout.titles[k].isEmpty()) text(shown[k]->name(), m_layout.titles[k], false);
    for (const TPieLegendEntry &e : std::as_const(m_layout.legend)) {
        const QColor colour = shown[e.pie]->slices()[e.slice]->color();
        auto *box = new QGraphicsRectItem(e.swatch, m_pieTexts);
        box->setBrush(colour);
        box->setPen(QPen(colour.darker(130)));
        text(e.text, e.box, false);
    }
}

Dataset *TKoseiWindow::ResultData() const
{
    auto *r = dynamic_cast<TKoseiResult *>(Result());
    return r ? &r->Data() : nullptr;
}

void TKoseiWindow::CommittedHook()
{
    if (Dialog()) Threshold = Dialog()->CommittedThreshold();
}

std::unique_ptr<TReportResult> TKoseiWindow::BuildResult()
{
    if (!HasCommitted) throw TPeriodError(QStringLiteral("条件が指定されていません。"));
    if (!DM_db_syukei) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    TConditions c = Committed;
    if (c.periodOn && (!c.start.isValid() || !c.end.isValid())) throw TPeriodError(QStringLiteral("日付が不正です。"));
    const TConditionSql cs = BuildConditionSql(c, QStringLiteral("U"));
    if (!cs.ok) throw DbError(QStringLiteral("条件のコードが登録されていません。"));
    const TDimNames n = DimNames(m_dim);
    const QString sql = Statement(cs);
    std::unique_ptr<Dataset> ds = DM_db_syukei->NewResult(ReportDef().Kind);
    if (!ds) throw DbError(QStringLiteral("集計結果を作成できません。"));
    ds->setCommandText(sql);
    cs.applyTo(*ds);
    ds->open(DM_db_syukei->connection());

    ds->disableControls();
    Field &su = ds->fieldByName(QStringLiteral("SU")), &uriage = ds->fieldByName(QStringLiteral("URIAGE"));
    Field &share = ds->fieldByName(QStringLiteral("KOSEIHI_URIAGE")), &sortId = ds->fieldByName(QStringLiteral("SORT_ID"));
    // Totals to four decimals, then each row's share of the amount.
    Money suTotal, uTotal;
    for (ds->first(); !ds->eof(); ds->next()) {
        suTotal += su.asMoney();
        uTotal += uriage.asMoney();
    }
    int position = 0;
    for (ds->first(); !ds->eof(); ds->next()) {
        ds->edit();
        sortId.setValue(++position);
        if (uTotal.raw() != 0) share.setValue(uriage.asMoney().toDouble() / uTotal.toDouble() * 100);
        ds->post();
    }
    ds->append();
    ds->fieldByName(n.id).setValue(kTotalsKey);
    ds->fieldByName(n.name).setValue(QStringLiteral("合　　　　計"));
    su.setValue(suTotal.toDouble());
    uriage.setValue(uTotal.toDouble());
    ds->fieldByName(QStringLiteral("TOTAL_FLG")).setValue(1);
    ds->post();
    ds->mergeChangeLog();
    ds->first();
    ds->enableControls();

    auto r = std::make_unique<TKoseiResult>(std::move(ds), n.id, c);
    r->ConditionLine = c.conditionLine(TenpoWord(), SyohinWord());
    return r;
}

QString TKoseiWindow::Statement(const TConditionSql &cs) const
{
    const TDimNames n = DimNames(m_dim);
    return QStringLiteral("SELECT U.%1, MAX(T.%2) AS %2, MAX(T.%3) AS %3, SUM(U.SU) AS SU, SUM(U.URIAGE) AS URIAGE "
                          "FROM T_URIAGE U LEFT OUTER JOIN %4 T ON U.%1 = T.%1 WHERE U.URIAGE_ID IS NOT NULL")
               .arg(n.id, n.cd, n.name, n.table)
           + cs.andText()
           + QStringLiteral(" GROUP BY U.%1 ORDER BY 5 DESC NULLS LAST, 2 NULLS FIRST, 1 NULLS FIRST").arg(n.id);
}

void TKoseiWindow::ResultShown()
{
    m_pieThreshold = Threshold;
    GRAPH_DRAW();
    // These windows show no count of rows.
    SB_Panel1->clear();
}

void TKoseiWindow::RunFailed()
{
    // No grid, so no chart either.
    ClearResult();
    ClearCharts();
}

void TKoseiWindow::ClearCharts()
{
    P_URIAGE->clear();
    P_SU->clear();
    if (m_bars->count()) m_bars->remove(0, m_bars->count());
    S_SU->clear();
    m_axisX->SetLabels({});
    m_uriageSlices.clear();
    m_suSlices.clear();
    layoutPies();
}

void TKoseiWindow::fillPie(QPieSeries *pie, const QList<double> &values, const QStringList &labels, QList<TPieSlice> *kept)
{
    *kept = MergePieSlices(values, labels, m_pieThreshold);
    for (const TPieSlice &s : std::as_const(*kept)) {
        QPieSlice *slice = pie->append(s.label + QLatin1Char(' ') + PiePercentText(s.percent), s.value);
        slice->setProperty("name", s.label);
        slice->setProperty("share", PiePercentText(s.percent));
        // A row has one colour in both pies: its point's. The merged slice
        // stands after every data row.
        slice->setColor(s.point >= values.size() ? PieMergedColor() : PieSliceColor(s.point));
        slice->setProperty("point", s.point);
        // Its label is the layout's (layoutPies), not the chart's own.
        slice->setLabelVisible(false);
    }
}

void TKoseiWindow::GRAPH_DRAW()
{
    ClearCharts();
    Dataset *ds = ResultData();
    if (!ds) return;
    const TDimNames n = DimNames(m_dim);
    const int fKey = ds->fieldIndex(n.id), fName = ds->fieldIndex(n.name), fSu = ds->fieldIndex(QStringLiteral("SU")),
              fU = ds->fieldIndex(QStringLiteral("URIAGE"));
    QList<double> amounts, quantities;
    QStringList labels;
    for (int i = 0; i < ds->recordCount(); ++i) {
        if (ds->valueAt(i, fKey).toString() == kTotalsKey) continue;
        amounts << ds->valueAt(i, fU).toDouble();   // NULL adds 0: points and rows stay aligned
        quantities << ds->valueAt(i, fSu).toDouble();
        labels << ds->valueAt(i, fName).toString();
    }
    double maxU = 0, minU = 0, maxS = 0;
    for (int i = 0; i < amounts.size(); ++i) {
        m_bars->append(amounts[i]);
        S_SU->append(i, quantities[i]);
        maxU = std::max(maxU, amounts[i]);
        minU = std::min(minU, amounts[i]);
        maxS = std::max(maxS, quantities[i]);
    }
    m_axisX->SetLabels(labels);
    ChartAxes::ScaleValueAxis(m_axisLeft, minU, maxU, 1);
    ChartAxes::ScaleValueAxis(m_axisRight, 0, maxS, 1);
    fillPie(P_URIAGE, amounts, labels, &m_uriageSlices);
    fillPie(P_SU, quantities, labels, &m_suSlices);
    layoutPies();
}

QString TKoseiWindow::SliceTip(const QPieSeries *pie, const QPieSlice *slice) const
{
    QString share = slice->property("share").toString();
    if (P_URIAGE->isVisible() && P_SU->isVisible()) share = pie->name() + QLatin1Char(' ') + share;
    const QString name = slice->property("name").toString();
    return name.isEmpty() ? share : name + QLatin1Char(' ') + share;
}

void TKoseiWindow::P_SUClick(int point)
{
    if (!Result() || point < 0 || point >= Result()->Model()->rowCount()) return;
    SelectCell(point, QString());
}

void TKoseiWindow::P_SUDblClick(int point)
{
    P_SUClick(point);
    if (A_URIAGE->isEnabled()) A_URIAGE->trigger();
}

TDrillContext TKoseiWindow::DrillContext() const
{
    TDrillContext c;
    c.source = ReportDef().Kind;
    auto *r = dynamic_cast<TKoseiResult *>(Result());
    if (!r) return c;
    c.conditions = r->Conditions;
    if (c.conditions.periodOn) {
        c.start = c.conditions.start;
        c.end = c.conditions.end;
    }
    const int row = CurrentRow();
    if (row >= 0 && row < r->DataRowCount())
        c.keys.append({condRowOf(m_dim), r->Data().valueAt(row, r->Data().fieldIndex(DimNames(m_dim).id)).toString()});
    return c;
}

void TKoseiWindow::drillUriage()
{
    // The totals row opens nothing.
    auto *r = Result();
    const int row = CurrentRow();
    if (!r || row < 0 || row >= r->DataRowCount()) return;
    const TDrillContext c = DrillContext();
    struct Mark {
        bool *f;
        ~Mark() { *f = false; }
    } mark{&OPEN_URIAGE_FLG};
    OPEN_URIAGE_FLG = true;
    OpenDrillTarget(QStringLiteral("URIAGE"), c);
}

QChartView *TKoseiWindow::GraphExportChart(QString &title) const
{
    // The chart of the page shown.
    const bool pie = PageControl1->currentIndex() == 0;
    title += pie ? QStringLiteral("1") : QStringLiteral("2");
    return pie ? Chart1 : Chart2;
}

void TKoseiWindow::StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &st)
{
    TReportWindow::StyleCell(grid, index, st);
    st.text = grid->palette().color(QPalette::Text);
    if (st.current) {
        st.background = TDM_p::toColor(DM_p ? DM_p->SELECT_GRID_COLOR : 16771281);
        if (st.focused) {
            st.frameTop = st.frameBottom = true;
            st.frameLeft = st.gridColumn == 0;
            st.frameRight = st.gridColumn == grid->gridColumnCount() - 1;
            st.frameColor = TDM_p::toColor(DM_p ? DM_p->SELECT_GRID_BORDER_COLOR : 15247206);
        }
    }
}

void TKoseiWindow::ApplyCaptions()
{
    if (m_dim != TRowDim::Tenpo && m_dim != TRowDim::Syohin) return;
    const QString w = m_dim == TRowDim::Tenpo ? TenpoWord() : SyohinWord();
    setWindowTitle(w + QStringLiteral("別構成比"));
    N1->setTitle(w + QStringLiteral("別構成比(&A)"));
    Panel4->setCaption(QStringLiteral("【") + w + QStringLiteral("別構成比】"));
    DBGrid1->setColumnTitleByField(DimNames(m_dim).name, w);
}

void TKoseiWindow::CMShowingChanged()
{
    // A drill-in runs on its own: no condition dialog.
    if (m_drillIn) AUTO_EXEC_FLG = false;
    TReportWindow::CMShowingChanged();
}

namespace {
template <class D, class W>
void drillInto(D *&dialog, W *&window, QWidget *source, const TDrillContext &context, bool TKoseiWindow::*drillIn)
{
    if (!window) {
        dialog = new D(source);
        window = new W(source);
    }
    QPointer<W> w = window;
    struct Unmark {
        QPointer<W> w;
        bool TKoseiWindow::*m;
        ~Unmark()
        {
            if (w) (w.data()->*m) = false;
        }
    } unmark{w, drillIn};
    w.data()->*drillIn = true;
    TConditions c = DrillConditions(context);
    c.value = ValueKind::Amount;
    // The dialog shows the drill's conditions the next time it opens.
    if (dialog) {
        dialog->SetConditions(c);
        if (dialog->CommitConditions()) c = dialog->Committed();
        w->Threshold = dialog->CommittedThreshold();
    }
    w->Committed = c;
    w->HasCommitted = true;
    w->Show(source);
    if (!w) return;
    w->AUTO_EXEC_FLG = false;
    WaitCursor wait;
    w->A_EXECSQLExecute();
}
} // namespace

void TKoseiWindow::DrillIn(TRowDim dim, QWidget *source, const TDrillContext &context)
{
    switch (dim) {
    case TRowDim::Tenpo: drillInto(F_kosei_tenpo_sql, F_kosei_tenpo, source, context, &TKoseiWindow::m_drillIn); break;
    case TRowDim::Class: drillInto(F_kosei_class_sql, F_kosei_class, source, context, &TKoseiWindow::m_drillIn); break;
    case TRowDim::Group: drillInto(F_kosei_group_sql, F_kosei_group, source, context, &TKoseiWindow::m_drillIn); break;
    case TRowDim::Syohin: drillInto(F_kosei_syohin_sql, F_kosei_syohin, source, context, &TKoseiWindow::m_drillIn); break;
    }
}
