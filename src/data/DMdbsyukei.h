#pragma once
// The report result store: one result dataset per report kind, with the
// fixed shapes of the comparison, composition, analysis and trend results
// and their calculated-field handlers, and the shared sum query.
#include <QObject>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>
#include <memory>

#include "data/Dataset.h"

class Connection;

// The shared sum query of the reports: prepared once per run with ":NAME"
// parameters, executed again with new values for each row or period, then
// closed. Close() (or the CalcRun guard) ends a run in every outcome.
class TCalcQuery {
public:
    // Prepares the statement on the connection; a prepared one is closed first.
    void Prepare(Connection &c, const QString &sql);
    bool IsPrepared() const { return m_prepared; }
    // How often Prepare ran since the store was created (for checks).
    int PrepareCount() const { return m_prepareCount; }
    // Sets a parameter by name (every place that uses the name); NULL as an
    // invalid QVariant or a typed null. Unknown names throw DbError.
    void SetParam(const QString &name, const QVariant &value);
    void ClearParams();
    // Executes with the current values and fetches every row, in one call;
    // they are read with Next()/Value(). A fetch that failed throws DbError.
    void Execute();
    bool Next();
    QVariant Value(int column) const;
    QVariant Value(const QString &column) const;
    // Releases the statement (unprepares).
    void Close();

private:
    Prepared m_q;
    Query m_rows;   // the rows of the last execution
    QStringList m_names;
    QVector<QVariant> m_values;
    bool m_prepared = false;
    int m_prepareCount = 0;
};

#define KIVUNA_RESULT_KINDS(X) \
    X(SYUKEI_TENPO_D) X(SYUKEI_CLASS_D) X(SYUKEI_GROUP_D) X(SYUKEI_SYOHIN_D) \
    X(SYUKEI_TENPO_M) X(SYUKEI_CLASS_M) X(SYUKEI_GROUP_M) X(SYUKEI_SYOHIN_M) \
    X(CROSS_CLASS) X(CROSS_GROUP) X(CROSS_SYOHIN) \
    X(HIKAKU_TENPO_M) X(HIKAKU_CLASS_M) X(HIKAKU_GROUP_M) X(HIKAKU_SYOHIN_M) \
    X(KOSEI_TENPO) X(KOSEI_CLASS) X(KOSEI_GROUP) X(KOSEI_SYOHIN) \
    X(ABC_SYOHIN) X(AVG_YOBI) X(SUII_D) X(SUII_M) X(SUII_Y) X(SUII_ZENKIHI)

class TDM_db_syukei : public QObject {
    Q_OBJECT
public:
    explicit TDM_db_syukei(QObject *owner = nullptr);
    ~TDM_db_syukei() override;

    // CDS_SYUKEI_TENPO_D ... CDS_SUII_ZENKIHI. The tallies and cross
    // tabulations take their fields from the window's statement; the others
    // have fixed fields (in-memory ones are filled by the window or the
    // handlers below). Windows set the command text and open them on
    // connection().
#define KIVUNA_DECLARE_RESULT(k) Dataset CDS_##k{QStringLiteral("CDS_" #k)};
    KIVUNA_RESULT_KINDS(KIVUNA_DECLARE_RESULT)
#undef KIVUNA_DECLARE_RESULT

    // The result dataset of a report kind ("SUII_D" or "CDS_SUII_D"); nullptr when unknown.
    Dataset *result(const QString &kind);
    // A new, closed dataset of the kind's shape (fields, command text,
    // calculated-field handler): a run fills it apart and the window swaps it
    // in only when the run succeeded. nullptr for an unknown kind.
    std::unique_ptr<Dataset> NewResult(const QString &kind);
    static QStringList kinds();

    // DM_db_m's connection.
    Connection &connection() const;
    // The shared sum query (see TCalcQuery).
    TCalcQuery SQLQ_CALC;
    // Closes SQLQ_CALC when the run that prepared it ends, whatever the outcome.
    struct CalcRun {
        TCalcQuery &q;
        explicit CalcRun(TCalcQuery &query) : q(query) {}
        ~CalcRun() { q.Close(); }
        CalcRun(const CalcRun &) = delete;
        CalcRun &operator=(const CalcRun &) = delete;
    };

    // Growth of the four monthly comparisons: NOBI = KONKI − ZENKI and
    // NOBI_RITSU = KONKI ÷ ZENKI × 100 (only when ZENKI ≠ 0), and the same
    // for the running totals.
    void CDS_HIKAKU_SYOHIN_MCalcFields(Dataset &ds);
    // HI: "合　計" for the totals row dated 2200/12/31, else "yyyy/mm/dd".
    void CDS_SUII_DCalcFields(Dataset &ds);
    // HI_URIAGE1/2, HI_SU1/2: this fiscal year's month as a percentage of
    // one and two years before, four decimals, only when the divisor ≠ 0.
    void CDS_SUII_ZENKIHICalcFields(Dataset &ds);

private:
    // Gives a dataset the fixed shape of a report kind (none for the tallies
    // and cross tabulations, whose fields come from their statements).
    void Shape(const QString &kind, Dataset &ds);
    QHash<QString, Dataset *> m_byKind;
};

extern TDM_db_syukei *DM_db_syukei;
