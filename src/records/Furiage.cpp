#include "records/Fimport.h"
#include "records/Furiage.h"
#include "platform/MainWait.h"

#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "core/WaitCursor.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "data/FieldFormat.h"
#include "masters/ListReading.h"
#include "platform/Clock.h"
#include "records/Furiage_sql.h"
#include "records/Furiage_sub.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TF_uriage *F_uriage = nullptr;
std::function<void(TF_uriage *)> TF_uriage::DeleteHook;
std::function<void(TF_uriage *)> TF_uriage::GridSettingsHook;

namespace {

TGridColumn column(const char *field, const QString &title, int width, Qt::Alignment align, bool visible = true)
{
    TGridColumn c(QLatin1String(field), title);
    c.Width = width;
    c.Alignment = align;
    c.Visible = visible;
    return c;
}
} // namespace

TMasterDef TF_uriage::Definition()
{
    return {QStringLiteral("T_URIAGE"), QStringLiteral("URIAGE_ID"), QString(), QString(), QStringLiteral("売上")};
}

TF_uriage::TF_uriage(QWidget *owner)
    : TMasterListWindow(owner, Definition(), QStringLiteral("F_uriage"), QStringLiteral("売上"), QStringLiteral("【売上】"),
                        QStringLiteral("売上(&A)"))
{
    auto action = [this](const char *name, const QString &text, const QString &button, const QString &hint,
                         const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!button.isEmpty()) a->setIconText(button);
        a->setToolTip(hint.isEmpty() ? text : hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        addAction(a);
        return a;
    };
    auto hint = [](QAction *a, const QString &h) {
        a->setToolTip(h);
        a->setStatusTip(h);
    };
    hint(A_INSERT, QStringLiteral("売上を新規登録します。"));
    hint(A_LOAD, QStringLiteral("選択している売上を編集します。"));
    hint(A_DELETE, QStringLiteral("選択している売上を削除します。"));
    A_IMPORT->setText(QStringLiteral("インポート(&I)"));
    A_INS_COPY = action("A_INS_COPY", QStringLiteral("コピー"), QStringLiteral("コピー ［F4］"),
                        QStringLiteral("選択しているデータをコピーして新規作成します。"), QKeySequence(Qt::Key_F4));
    A_SQL = action("A_SQL", QStringLiteral("抽出"), QStringLiteral("抽出 ［F5］"), QStringLiteral("条件を指定して売上を抽出します。"),
                   QKeySequence(Qt::Key_F5));
    A_GRID_SETTEI = action("A_GRID_SETTEI", QStringLiteral("表示設定(&V)"), QStringLiteral("表示設定"),
                           QStringLiteral("列の表示項目を選択します。"), {});
    A_INS_COPY->setEnabled(false);
    A_DELETE->setEnabled(true);
    A_GRID_SETTEI->setEnabled(bool(GridSettingsHook));
    connect(A_INS_COPY, &QAction::triggered, this, &TF_uriage::A_INS_COPYExecute);
    connect(A_SQL, &QAction::triggered, this, &TF_uriage::A_SQLExecute);
    connect(A_GRID_SETTEI, &QAction::triggered, this, [this] {
        if (GridSettingsHook) GridSettingsHook(this);
    });

    // Tool bar: 新規 編集 削除 コピー | ファイル | 抽出 表示設定 | Excel | 閉じる
    ToolBar1->clear();
    ToolBar1->addActions({A_INSERT, A_LOAD, A_DELETE, A_INS_COPY});
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_FILE);
    if (auto *b = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(A_FILE))) b->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addSeparator();
    ToolBar1->addActions({A_SQL, A_GRID_SETTEI});
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_EXCEL);
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_CLOSE);
    for (QAction *a : ToolBar1->actions())
        if (QWidget *b = ToolBar1->widgetForAction(a)) b->setMinimumWidth(86);

    N1->clear();
    N1->addActions({A_INSERT, A_LOAD, A_DELETE, A_INS_COPY});
    N1->addSeparator();
    N1->addActions({A_IMPORT, A_CSV_OUT});
    N1->addSeparator();
    N1->addActions({A_SQL, A_GRID_SETTEI});
    N1->addSeparator();
    N1->addAction(A_EXCEL);
    N1->addSeparator();
    N1->addAction(A_CLOSE);
    PM_EDIT->clear();
    PM_EDIT->addActions({A_INSERT, A_LOAD, A_DELETE, A_INS_COPY});
    PM_EDIT->addSeparator();
    PM_EDIT->addActions({A_EXCEL, A_CSV_OUT});

    // The condition line above the grid.
    auto *pj = new QWidget(this);
    pj->setObjectName(QStringLiteral("P_JOKEN"));
    auto *ph = new QHBoxLayout(pj);
    ph->setContentsMargins(8, 2, 8, 2);
    L_JOKEN = new QLabel(pj);
    L_JOKEN->setObjectName(QStringLiteral("L_JOKEN"));
    L_JOKEN->setStyleSheet(QStringLiteral("color: navy;"));
    ph->addWidget(L_JOKEN, 1);
    Body()->addWidget(pj);

    // The sums under the grid, on the right.
    auto *sums = new QWidget(this);
    auto *sh = new QHBoxLayout(sums);
    sh->setContentsMargins(4, 2, 4, 2);
    sh->addStretch();
    auto sumBox = [this, sh](const QString &caption, const char *name) {
        auto *cap = new TitlePanel(caption, this);
        cap->setFixedSize(70, 21);
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(120);
        WindowConventions::setReadOnlyDisplay(e);
        sh->addWidget(cap);
        sh->addWidget(e);
        return e;
    };
    DBE_SUM_SU = sumBox(QStringLiteral("数量"), "DBE_SUM_SU");
    DBE_SUM_URIAGE = sumBox(QStringLiteral("売上"), "DBE_SUM_URIAGE");
    if (auto *v = qobject_cast<QVBoxLayout *>(layout())) v->insertWidget(v->count() - 1, sums);

    const Qt::Alignment c = Qt::AlignHCenter | Qt::AlignVCenter, l = Qt::AlignLeft | Qt::AlignVCenter,
                        r = Qt::AlignRight | Qt::AlignVCenter;
    SetColumns({column("URIAGE_DATE", QStringLiteral("日付"), 80, c),
                column("TENPO_CD", QStringLiteral("店舗;コードNo"), 60, c),
                column("TENPO_NAME", QStringLiteral("店舗"), 120, l),
                column("SYOHIN_CD", QStringLiteral("商品;コードNo"), 60, c),
                column("SYOHIN_NAME", QStringLiteral("商品"), 160, l),
                column("CLASS_CD", QStringLiteral("大分類;コードNo"), -1, c, false),
                column("CLASS_NAME", QStringLiteral("大分類"), 100, l),
                column("GROUP_CD", QStringLiteral("小分類;コードNo"), -1, c, false),
                column("GROUP_NAME", QStringLiteral("小分類"), 100, l),
                column("SU", QStringLiteral("数量"), 40, r),
                column("TANKA", QStringLiteral("単価"), 70, r),
                column("URIAGE", QStringLiteral("売上"), 70, r),
                column("BIKOU", QStringLiteral("備考"), 120, l)});
    DBGrid1->setTitleHeight(30);

    m_conditions.periodOn = false;
    L_JOKEN->clear();
    SUM_DISP();
    applyWords();
    // The count and the sums follow every reading of the rows, also the one
    // the editor makes after each save of a continuous entry while it stays
    // open over the list.
    connect(ListDataset(), &Dataset::stateChanged, this, [this](DatasetState state) {
        if (state != DatasetState::Browse && state != DatasetState::Inactive) return;
        KENSU_DISP();
        SUM_DISP();
    });
}

TF_uriage::~TF_uriage()
{
    ListDataset()->close();
    // The search dialog lives exactly as long as the list.
    delete F_uriage_sql;
    F_uriage_sql = nullptr;
    if (F_uriage == this) F_uriage = nullptr;
}

Dataset *TF_uriage::ListDataset() const { return &DM_db_m->CDS_Q_URIAGE; }

void TF_uriage::applyWords()
{
    const QString t = TenpoWord(), s = SyohinWord();
    DBGrid1->setColumnTitleByField(QStringLiteral("TENPO_NAME"), t);
    DBGrid1->setColumnTitleByField(QStringLiteral("TENPO_CD"), t + QStringLiteral(";コードNo"));
    DBGrid1->setColumnTitleByField(QStringLiteral("SYOHIN_NAME"), s);
    DBGrid1->setColumnTitleByField(QStringLiteral("SYOHIN_CD"), s + QStringLiteral(";コードNo"));
}

// ---- search --------------------------------------------------------------------------------

void TF_uriage::A_SQLExecute()
{
    if (!F_uriage_sql) F_uriage_sql = new TF_uriage_sql(Owner() ? Owner() : this);
    F_uriage_sql->COMMIT_FLG = false;
    F_uriage_sql->exec();
    repaint();
    if (!F_uriage_sql || !F_uriage_sql->COMMIT_FLG) return;
    WaitCursor wait;
    RunSearch(F_uriage_sql->Committed());
}

void TF_uriage::OpenList() { openList(m_sql); }

void TF_uriage::openList(const TConditionSql &sql)
{
    // A new search drops the title-click order: the rows are listed by
    // date, store and record. The list orders them itself rather than the
    // statement: the engine would sort whole rows, remarks included, and
    // hold them all at once beside the list's own copy. The rows of the
    // search before stay shown until the new ones are all in, and stay
    // where the reading fails.
    Dataset *ds = ListDataset();
    ds->openAnew(DM_db_m->SQLC_DB, [&] {
        ds->setCommandText(ListStatement(sql));
        ds->setSortKeys(ListOrder());
        ds->clearParams();
        sql.applyTo(*ds);
    });
}

QString TF_uriage::ListStatement(const TConditionSql &where)
{
    return QStringLiteral("SELECT U.* FROM T_URIAGE U WHERE U.URIAGE_ID IS NOT NULL") + where.andText();
}

QVector<SortKey> TF_uriage::ListOrder()
{
    // A record without a store comes first on its day.
    return {{QStringLiteral("URIAGE_DATE"), false}, {QStringLiteral("TENPO_ID"), false}, {QStringLiteral("URIAGE_ID"), false}};
}

bool TF_uriage::RunSearch(const TConditions &c)
{
    Dataset *ds = ListDataset();
    GRID_READY_FLG = false;
    struct Ready {
        TF_uriage *w;
        ~Ready()
        {
            w->KENSU_DISP();
            w->ACTION_ENABLE_SUB();
            w->SUM_DISP();
            w->GRID_READY_FLG = true;
        }
    } ready{this};
    // Conditions that cannot be searched close the list.
    const auto refuse = [&] {
        ds->close();
        L_JOKEN->clear();
        DEF_URIAGE_DATE.clear();
        DEF_TENPO_ID.clear();
        DEF_SYOHIN_ID.clear();
        return false;
    };
    if (c.periodOn && (!c.start.isValid() || !c.end.isValid())) {
        refuse();
        Prompter::error(QStringLiteral("集計する期間が不正です。"), this);
        return false;
    }
    const TConditionSql sql = BuildConditionSql(c);
    if (!sql.ok) {
        refuse();
        const TKeyCondition &k = c.row(sql.refusedRow);
        Prompter::warn(QStringLiteral("コード「") + k.code + QStringLiteral("」は登録されていません。"), this);
        return false;
    }
    try {
        openList(sql);
    } catch (const DbError &e) {
        // The rows of the search before, its conditions and the record
        // chosen stay as they were (a first search leaves the list closed).
        Prompter::error(e.text(), this);
        return false;
    }
    Chosen().choose();
    m_conditions = c;
    m_sql = sql;
    DEF_URIAGE_DATE = c.singleDay();
    DEF_TENPO_ID = c.tenpo.on ? c.tenpo.id : QString();
    DEF_SYOHIN_ID = c.syohin.on ? c.syohin.id : QString();
    L_JOKEN->setText(c.conditionLine(TenpoWord(), SyohinWord()));
    return true;
}

QString TF_uriage::ConditionLine() const { return L_JOKEN->text(); }

TF_uriage *TF_uriage::DrillDown(QWidget *source, const TDrillContext &context)
{
    if (!F_uriage) {
        F_uriage_sql = new TF_uriage_sql(source);
        F_uriage = new TF_uriage(source);
    } else if (!F_uriage_sql) {
        F_uriage_sql = new TF_uriage_sql(F_uriage->Owner() ? F_uriage->Owner() : F_uriage);
    }
    QPointer<TF_uriage> w = F_uriage;
    // The list must not open its own dialog while a drill-down fills it; the
    // mark is cleared whatever happens.
    struct Drilling {
        QPointer<TF_uriage> w;
        ~Drilling()
        {
            if (w) w->m_drilling = false;
        }
    } drilling{w};
    w->m_drilling = true;
    const TConditions c = DrillConditions(context);
    // The dialog shows the drill's conditions the next time it opens, as
    // the conditions of the list's rows.
    F_uriage_sql->SetConditions(c);
    const bool committed = F_uriage_sql->CommitConditions();
    w->Show(source);
    if (!w) return nullptr;
    w->AUTO_EXEC_FLG = false;
    WaitCursor wait;
    w->RunSearch(committed ? F_uriage_sql->Committed() : c);
    return w;
}

// ---- activation -----------------------------------------------------------------------------

void TF_uriage::AutoExec()
{
    if (m_drilling) return;
    // The first showing opens the search dialog by itself.
    QPointer<TF_uriage> self(this);
    QTimer::singleShot(0, this, [self] {
        // Its search reads the database: never inside a wait for the server.
        MainWait::afterWaits(self, [self] {
            Timing::pause(250);
            if (self && !self->m_drilling) self->A_SQLExecute();
        });
    });
}

void TF_uriage::ListActivate()
{
    applyWords();
    if (AUTO_EXEC_FLG || m_drilling) return;
    Dataset *ds = ListDataset();
    if (!ds->isOpen() || !DM_p || !DM_p->AUTO_REFRESH) return;
    setEnabled(false);
    ReadListAgain();
    setEnabled(true);
    KENSU_DISP();
    ACTION_ENABLE_SUB();
}

void TF_uriage::ACTION_ENABLE_SUB()
{
    Dataset *ds = ListDataset();
    const bool open = ds->isOpen();
    const bool rows = open && ds->recordCount() > 0;
    A_INSERT->setEnabled(open);
    A_LOAD->setEnabled(rows);
    A_INS_COPY->setEnabled(rows);
    // Runs after every change of the rows (search, editor, delete, import,
    // refresh), never after a mere change of their order.
    SUM_DISP();
}

void TF_uriage::SUM_DISP()
{
    Dataset *ds = ListDataset();
    if (!ds->isOpen()) {
        DBE_SUM_SU->clear();
        DBE_SUM_URIAGE->clear();
        return;
    }
    DBE_SUM_SU->setText(FieldFormat::formatFloat(QStringLiteral(",0.####"), ds->sumMoney(QStringLiteral("SU")).toDouble()));
    DBE_SUM_URIAGE->setText(FieldFormat::formatFloat(QStringLiteral(",0"), ds->sumMoney(QStringLiteral("URIAGE")).toDouble()));
}

QString TF_uriage::SortFieldFor(const QString &f) const
{
    if (f == QStringLiteral("TENPO_CD") || f == QStringLiteral("TENPO_NAME")) return QStringLiteral("TENPO_ID");
    if (f == QStringLiteral("SYOHIN_CD") || f == QStringLiteral("SYOHIN_NAME")) return QStringLiteral("SYOHIN_ID");
    if (f == QStringLiteral("CLASS_NAME")) return QStringLiteral("CLASS_ID");
    if (f == QStringLiteral("GROUP_NAME")) return QStringLiteral("GROUP_ID");
    return f;
}

// ---- editing -----------------------------------------------------------------------------------

TRecordEditor *TF_uriage::CreateEditor() { return F_uriage_sub = new TF_uriage_sub(this); }

void TF_uriage::EditorCreated(TRecordEditor *editor, EditorMode mode)
{
    auto *ed = static_cast<TF_uriage_sub *>(editor);
    if (mode == EditorMode::New) {
        ed->DEF_URIAGE_DATE = DEF_URIAGE_DATE;
        ed->DEF_TENPO_ID = DEF_TENPO_ID;
        ed->DEF_SYOHIN_ID = DEF_SYOHIN_ID;
    } else if (mode == EditorMode::Copy) {
        ed->COPY_FLG = true;
        Dataset *ds = ListDataset();
        for (const char *f : {"URIAGE_DATE", "TENPO_ID", "SYOHIN_ID", "SU", "TANKA", "BIKOU"})
            ed->COPY_SOURCE.insert(QLatin1String(f), ds->fieldByName(QLatin1String(f)).value());
    }
}

void TF_uriage::AfterEditor(EditorMode, bool) { SUM_DISP(); }

// ---- delete and import ----------------------------------------------------------------------------

bool TF_uriage::DeleteRows(const QString &condition, const QVariantList &binds)
{
    return DM_db_m->URIAGE_DELETE(condition, binds);
}

void TF_uriage::A_DELETEExecute()
{
    if (DeleteHook) {
        DeleteHook(this);
        return;
    }
    DeleteCurrentRow();
}

void TF_uriage::DeleteCurrentRow()
{
    Dataset *ds = ListDataset();
    if (!ds->isOpen() || ds->recordCount() == 0) return;
    // The record that became current when the chosen one was found gone
    // is not taken until the clerk chooses it.
    if (!Chosen().required(this)) return;
    if (Prompter::ask(Prompter::Confirmation, QStringLiteral("選択しているデータを削除してよろしいですか？"), Prompter::YesNo, this)
        != Prompter::AnswerYes)
        return;
    // The row as listed: a record another workstation changed since, or one
    // saved under a reused identifier, is not deleted.
    QString cond = QStringLiteral("URIAGE_ID = ?");
    QVariantList binds{ds->fieldByName(QStringLiteral("URIAGE_ID")).value()};
    for (const char *f : {"URIAGE_DATE", "TENPO_ID", "SYOHIN_ID", "SU", "TANKA", "URIAGE", "BIKOU"}) {
        const Field &fld = ds->fieldByName(QLatin1String(f));
        cond += QStringLiteral(" AND %1 IS NOT DISTINCT FROM ?").arg(QLatin1String(f));
        QVariant v = fld.value();
        if (isNullValue(v)) {
            const bool text = fld.type() == FieldType::String;
            const bool date = fld.type() == FieldType::DateTime || fld.type() == FieldType::Date;
            v = QVariant(QMetaType(text ? QMetaType::QString : date ? QMetaType::QDateTime : QMetaType::Double));
        }
        binds << v;
    }
    WaitCursor wait;
    const bool deleted = DM_db_m->URIAGE_DELETE(cond, binds);
    const bool ok = deleted && DM_db_m->LAST_DELETED > 0;
    // Nothing removed: the record gone (deleted on another workstation), or
    // changed since it was listed; said so once the list shows the rows,
    // their count and sums as they are now.
    const ListReading::Missed missed = ListReading::Missed::Of(Definition(), binds[0], deleted, QStringLiteral("削除エラーが発生しました。"));
    if (!ok && !missed.found()) Prompter::error(DM_db_m->FailureText(QStringLiteral("削除エラーが発生しました。")), this);
    else if (const QString done = DM_db_m->LostButDoneText(); !done.isEmpty()) Prompter::info(done, this);
    // The record stays current where a failed delete left it, so that the
    // delete repeated acts on it with what it holds now; where it is gone,
    // nothing is chosen.
    ReadListAgain(ListReading::ToldLost(ok));
    ListReading::DropWhereGone(Chosen(), *ds, QStringLiteral("URIAGE_ID"), binds[0], ok);
    KENSU_DISP();
    ACTION_ENABLE_SUB();
    missed.tell(this);
}

bool TF_uriage::ImportAllowed()
{
    return UriageImportAllowed(this);
}
