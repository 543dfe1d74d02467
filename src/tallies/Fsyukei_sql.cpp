/*
 * Builds the condition dialogs for the daily and monthly tallies. The daily ones are the shared
 * condition dialog with a choice of rows; the monthly ones hide its date fields and put year and
 * month spin boxes in their place. The hidden date fields stay in use: CommitChk turns the chosen
 * months into closing-day dates and writes them there, and keeps the months in Y1 to M2. The
 * constructor fills the boxes through SetMonths with a default period, and eventFilter handles
 * their keys and focus colours.
 */
#include "tallies/Fsyukei_sql.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>

// Each pointer is cleared by its dialog's destructor, and only when it points to that very object,
// so destroying another instance of the class leaves it alone.
TF_syukei_tenpo_d_sql *F_syukei_tenpo_d_sql = nullptr;
TF_syukei_class_d_sql *F_syukei_class_d_sql = nullptr;
TF_syukei_group_d_sql *F_syukei_group_d_sql = nullptr;
TF_syukei_syohin_d_sql *F_syukei_syohin_d_sql = nullptr;
TF_syukei_tenpo_m_sql *F_syukei_tenpo_m_sql = nullptr;
TF_syukei_class_m_sql *F_syukei_class_m_sql = nullptr;
TF_syukei_group_m_sql *F_syukei_group_m_sql = nullptr;
TF_syukei_syohin_m_sql *F_syukei_syohin_m_sql = nullptr;

namespace {
TConditionDialog::Options tallyOptions(bool valueKind)
{
    TConditionDialog::Options o;
    o.valueKind = valueKind;
    return o;
}
// Each list serves both the daily and the monthly dialog of its dimension, so a change here shows
// in two dialogs.
const QList<CondRow> kStoreRows{CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou};
const QList<CondRow> kClassRows{CondRow::Tenpo, CondRow::Bikou};
const QList<CondRow> kGroupRows{CondRow::Tenpo, CondRow::Class, CondRow::Bikou};
const QList<CondRow> kSyohinRows{CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Bikou};
} // namespace

TTallyConditionDialog::TTallyConditionDialog(QWidget *parent, const QString &formName, const QList<CondRow> &rows,
                                             bool valueKind)
    : TConditionDialog(parent, formName, QStringLiteral("集計条件"), QStringLiteral("集計条件を指定してください。"), rows,
                       tallyOptions(valueKind))
{
}

// ---- the year-month dialog ---------------------------------------------------------------------------

TYearMonthConditionDialog::TYearMonthConditionDialog(QWidget *parent, const QString &formName, const QList<CondRow> &rows,
                                                     bool stepKeys, bool valueKind, Span span)
    : TTallyConditionDialog(parent, formName, rows, valueKind), m_stepKeys(stepKeys), m_span(span)
{
    // The period row shows months instead of the preset and the two dates.
    auto *grid = qobject_cast<QGridLayout *>(layout()->itemAt(1)->layout());
    // Depends on the base dialog's layout: the second layout item is the grid, and its row 0,
    // column 2 holds the period fields. Widgets placed directly in that cell's layout are hidden,
    // not deleted, since CommitChk still writes to the date fields.
    if (QLayoutItem *item = grid ? grid->itemAtPosition(0, 2) : nullptr) {
        if (QLayout *l = item->layout())
            for (int i = 0; i < l->count(); ++i)
                if (QWidget *w = l->itemAt(i)->widget()) w->hide();
    }
    if (TitlePanel *cap = findChild<TitlePanel *>(QStringLiteral("JvGradientHeaderPanel1"))) cap->setCaption(QStringLiteral("集計期間"));
    auto spin = [this](const char *name, int lo, int hi, int width, const QString &hint) {
        auto *s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(lo, hi);
        s->setAlignment(Qt::AlignRight);
        s->setFixedWidth(width);
        s->setToolTip(hint);
        WindowConventions::setImeMode(s, imClose);
        s->installEventFilter(this);
        return s;
    };
    const QString yHint = QStringLiteral("年を入力します。"), mHint = QStringLiteral("月を入力します。");
    E_S_Y = spin("E_S_Y", 1900, 2100, 64, yHint);
    E_S_M = spin("E_S_M", 1, 12, 48, mHint);
    E_E_Y = spin("E_E_Y", 1900, 2100, 64, yHint);
    E_E_M = spin("E_E_M", 1, 12, 48, mHint);
    auto *h = new QHBoxLayout;
    h->setSpacing(4);
    h->addWidget(E_S_Y);
    if (span == Span::FiscalYear) {
        h->addWidget(new QLabel(QStringLiteral("年度"), this));
        // The boxes a span does not need still exist and hold values, so SetMonths and the reads
        // below need no null tests.
        for (QSpinBox *s : {E_S_M, E_E_Y, E_E_M}) s->hide();
    } else if (span == Span::Month) {
        h->addWidget(new QLabel(QStringLiteral("年"), this));
        h->addWidget(E_S_M);
        h->addWidget(new QLabel(QStringLiteral("月"), this));
        E_E_Y->hide();
        E_E_M->hide();
    } else {
        h->addWidget(new QLabel(QStringLiteral("年"), this));
        h->addWidget(E_S_M);
        h->addWidget(new QLabel(QStringLiteral("月 ～"), this));
        h->addWidget(E_E_Y);
        h->addWidget(new QLabel(QStringLiteral("年"), this));
        h->addWidget(E_E_M);
        h->addWidget(new QLabel(QStringLiteral("月"), this));
    }
    h->addStretch();
    if (grid) grid->addLayout(h, 0, 2, 1, 2);
    setTabOrder(E_S_Y, E_S_M);
    setTabOrder(E_S_M, E_E_Y);
    setTabOrder(E_E_Y, E_E_M);

    // Default: the fiscal year that holds the reference day's calendar month.
    const QDate base = DM_p && DM_p->SAMPLE_DATA_FLG ? QDate(2014, 11, 30) : Clock::today();
    // Without lookup data, or with a closing month outside 1 to 12, the fiscal year is taken as
    // the calendar year.
    int k = DM_db_lookup ? DM_db_lookup->KESSANTSUKI() : 12;
    if (k < 1 || k > 12) k = 12;
    const int fy = TDM_p::FISCAL_YEAR(base.year(), base.month(), k);
    // With k 3 and fy 2015 the range is 2014/4 to 2015/3. A closing month of 12 needs its own
    // case, as k + 1 would give month 13.
    if (span == Span::Month) SetMonths(base.year(), base.month(), base.year(), base.month());
    else if (k == 12) SetMonths(fy, 1, fy, 12);
    else SetMonths(fy - 1, k + 1, fy, k);
    // Read before E_S_Y is changed for the fiscal year span: in the example the field then shows
    // 2015 while Y1 stays 2014.
    Y1 = E_S_Y->value();
    M1 = E_S_M->value();
    Y2 = E_E_Y->value();
    M2 = E_E_M->value();
    if (span == Span::FiscalYear) E_S_Y->setValue(fy);   // the field names the fiscal year itself
}

void TYearMonthConditionDialog::SetMonths(int y1, int m1, int y2, int m2)
{
    // QSpinBox clamps values outside a box's range, so a year below 1900 becomes 1900.
    E_S_Y->setValue(y1);
    E_S_M->setValue(m1);
    E_E_Y->setValue(y2);
    E_E_M->setValue(m2);
}

// Checks the period and, when it holds, writes its dates to E_S_DATE and E_E_DATE. A false return
// follows a message and puts the focus on a year box, so the user can correct the entry.
bool TYearMonthConditionDialog::CommitChk()
{
    const QString closingDay = DM_db_lookup ? DM_db_lookup->SHIMEBI() : QStringLiteral("末日");
    if (m_span == Span::FiscalYear) {
        bool ok = false;
        const int n = E_S_Y->text().trimmed().toInt(&ok);
        if (!ok) {
            E_S_Y->setFocus();
            Prompter::warn(QStringLiteral("集計期間が異常です。"), this);
            return false;
        }
        // The months of the fiscal year; the window checks the closing month.
        int k = DM_db_lookup ? DM_db_lookup->KESSANTSUKI() : 12;
        if (k < 1 || k > 12) k = 12;
        // For year 2014 and closing month 3 this gives 2013/4 to 2014/3; for closing month 12 it
        // gives 2014/1 to 2014/12. The hidden boxes are not read here.
        Y1 = k == 12 ? n : n - 1;
        M1 = k == 12 ? 1 : k + 1;
        Y2 = n;
        M2 = k;
        try {
            E_S_DATE->setText(TDM_p::CALC_START_DATE(Y1, M1, closingDay).toString(QStringLiteral("yyyy/MM/dd")));
            E_E_DATE->setText(TDM_p::CALC_END_DATE(Y2, M2, closingDay).toString(QStringLiteral("yyyy/MM/dd")));
        } catch (const TPeriodError &) {
            E_S_Y->setFocus();
            Prompter::warn(QStringLiteral("集計期間が異常です。"), this);
            return false;
        }
        return true;
    } else if (m_span == Span::Month) {
        // The hidden end boxes must follow the start, since the loop below reads both pairs.
        E_E_Y->setValue(E_S_Y->value());
        E_E_M->setValue(E_S_M->value());
    }
    QDate s, e;
    for (auto [y, m, isStart] : {std::tuple{E_S_Y, E_S_M, true}, std::tuple{E_E_Y, E_E_M, false}}) {
        // The text is tested and not value(), which gives a number even when the box was emptied.
        // 2014 and 3 become 2014/3/1, which the unpadded M and d accept.
        const QDate first = QDate::fromString(y->text() + QStringLiteral("/") + m->text() + QStringLiteral("/1"),
                                              QStringLiteral("yyyy/M/d"));
        if (!first.isValid() || y->text().isEmpty() || m->text().isEmpty()) {
            y->setFocus();
            Prompter::warn(QStringLiteral("日付として認識できません。"), this);
            return false;
        }
        try {
            if (isStart) s = TDM_p::CALC_START_DATE(y->value(), m->value(), closingDay);
            else e = TDM_p::CALC_END_DATE(y->value(), m->value(), closingDay);
        } catch (const TPeriodError &) {
            y->setFocus();
            Prompter::error(TPeriodError::PeriodMessage(), this);
            return false;
        }
    }
    // The committed conditions carry the whole range's dates.
    E_S_DATE->setText(s.toString(QStringLiteral("yyyy/MM/dd")));
    E_E_DATE->setText(e.toString(QStringLiteral("yyyy/MM/dd")));
    // Reached only when both dates were worked out, so an entry refused in the loop leaves the
    // last committed months as they were.
    Y1 = E_S_Y->value();
    M1 = E_S_M->value();
    Y2 = E_E_Y->value();
    M2 = E_E_M->value();
    return true;
}

bool TYearMonthConditionDialog::eventFilter(QObject *o, QEvent *e)
{
    auto *spin = qobject_cast<QSpinBox *>(o);
    if (spin && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool upDown = k->key() == Qt::Key_Up || k->key() == Qt::Key_Down;
        // Alt with Up or Down is not taken here, even when m_stepKeys is off. Returning true stops
        // the key from also stepping the box.
        if (upDown && !m_stepKeys && !(k->modifiers() & Qt::AltModifier)) {
            WindowConventions::MoveFocus(spin, k->key() == Qt::Key_Down);
            return true;
        }
        // Return and keypad Enter move on to the next field; being consumed, they do not reach the
        // dialog's default button.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            WindowConventions::MoveFocus(spin, true);
            return true;
        }
    }
    if (spin && e->type() == QEvent::FocusIn) WindowConventions::OnColor(spin);
    if (spin && e->type() == QEvent::FocusOut) WindowConventions::OffColor(spin);
    return TTallyConditionDialog::eventFilter(o, e);
}

// ---- the eight dialogs ---------------------------------------------------------------------------------

TF_syukei_tenpo_d_sql::TF_syukei_tenpo_d_sql(QWidget *parent)
    : TTallyConditionDialog(parent, QStringLiteral("F_syukei_tenpo_d_sql"), kStoreRows)
{
}
TF_syukei_tenpo_d_sql::~TF_syukei_tenpo_d_sql()
{
    if (F_syukei_tenpo_d_sql == this) F_syukei_tenpo_d_sql = nullptr;
}

TF_syukei_class_d_sql::TF_syukei_class_d_sql(QWidget *parent)
    : TTallyConditionDialog(parent, QStringLiteral("F_syukei_class_d_sql"), kClassRows)
{
}
TF_syukei_class_d_sql::~TF_syukei_class_d_sql()
{
    if (F_syukei_class_d_sql == this) F_syukei_class_d_sql = nullptr;
}

TF_syukei_group_d_sql::TF_syukei_group_d_sql(QWidget *parent)
    : TTallyConditionDialog(parent, QStringLiteral("F_syukei_group_d_sql"), kGroupRows)
{
}
TF_syukei_group_d_sql::~TF_syukei_group_d_sql()
{
    if (F_syukei_group_d_sql == this) F_syukei_group_d_sql = nullptr;
}

TF_syukei_syohin_d_sql::TF_syukei_syohin_d_sql(QWidget *parent)
    : TTallyConditionDialog(parent, QStringLiteral("F_syukei_syohin_d_sql"), kSyohinRows)
{
}
TF_syukei_syohin_d_sql::~TF_syukei_syohin_d_sql()
{
    if (F_syukei_syohin_d_sql == this) F_syukei_syohin_d_sql = nullptr;
}

// The last argument is stepKeys: here and in the monthly class dialog Up and Down change the value
// of the focused box.
TF_syukei_tenpo_m_sql::TF_syukei_tenpo_m_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_syukei_tenpo_m_sql"), kStoreRows, true)
{
}
TF_syukei_tenpo_m_sql::~TF_syukei_tenpo_m_sql()
{
    if (F_syukei_tenpo_m_sql == this) F_syukei_tenpo_m_sql = nullptr;
}

TF_syukei_class_m_sql::TF_syukei_class_m_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_syukei_class_m_sql"), kClassRows, true)
{
}
TF_syukei_class_m_sql::~TF_syukei_class_m_sql()
{
    if (F_syukei_class_m_sql == this) F_syukei_class_m_sql = nullptr;
}

// With stepKeys off, as in the syohin dialog below, Up and Down move between the fields.
TF_syukei_group_m_sql::TF_syukei_group_m_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_syukei_group_m_sql"), kGroupRows, false)
{
}
TF_syukei_group_m_sql::~TF_syukei_group_m_sql()
{
    if (F_syukei_group_m_sql == this) F_syukei_group_m_sql = nullptr;
}

TF_syukei_syohin_m_sql::TF_syukei_syohin_m_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_syukei_syohin_m_sql"), kSyohinRows, false)
{
}
TF_syukei_syohin_m_sql::~TF_syukei_syohin_m_sql()
{
    if (F_syukei_syohin_m_sql == this) F_syukei_syohin_m_sql = nullptr;
}
