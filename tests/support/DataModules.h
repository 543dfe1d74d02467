/*
 * Builds the modules and the rows a test works on. The insert helpers get each new id from the
 * connection inside m and, except for revenue(), return it as text so that calls can be chained:
 * klass() feeds group(), both feed syohin(), and all three ids go into uriage() or preset().
 * Master_Open() has already run in the constructor by the time a helper inserts its first row.
 * ReportFixture wraps the same modules and relies on the declaration order of its members for
 * set-up and teardown.
 */
#pragma once
// The four database modules on a fresh test database, created in the
// start-up order, with the lookup copies open, plus small insert helpers.
#include <QDateTime>
#include <memory>

#include "TestSupport.h"
#include "core/DMp.h"
#include "platform/Clock.h"
#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"

struct DataModules {
    // Declared first so that it is destroyed last, after the destructor has released the modules.
    TestDb db;
    std::unique_ptr<TDM_db_m> m;
    std::unique_ptr<TDM_db_lookup> lookup;
    std::unique_ptr<TDM_db_list> list;
    std::unique_ptr<TDM_db_syukei> syukei;

    DataModules()
    {
        // m has to exist first because the connection that db opens is its member SQLC_DB; the
        // other modules are created once that is connected.
        m = std::make_unique<TDM_db_m>();
        db.connect(m->SQLC_DB);
        lookup = std::make_unique<TDM_db_lookup>();
        list = std::make_unique<TDM_db_list>();
        syukei = std::make_unique<TDM_db_syukei>();
        lookup->Master_Open();
    }
    ~DataModules()
    {
        syukei.reset();
        list.reset();
        lookup.reset();
        // Last, since the connection goes with it; a reference from c() is invalid from here on.
        m.reset();
    }
    Connection &c() { return m->SQLC_DB; }

    QString tenpo(const QString &cd, const QVariant &active = {})
    {
        const QString id = c().nextId("STR_GET_TENPO_ID");
        // Without an active argument the flag is bound as a null of text type, so ACTIVE_FLG
        // becomes NULL.
        c().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME, ACTIVE_FLG) VALUES (?, ?, ?, ?)",
                 {id, cd, "店" + cd, active.isValid() ? active : QVariant(QMetaType(QMetaType::QString))});
        return id;
    }
    QString klass(const QString &cd)
    {
        const QString id = c().nextId("STR_GET_CLASS_ID");
        c().exec("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD, CLASS_NAME) VALUES (?, ?, ?)", {id, cd, "大" + cd});
        return id;
    }
    QString group(const QString &cd, const QString &classId)
    {
        const QString id = c().nextId("STR_GET_GROUP_ID");
        c().exec("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, GROUP_NAME, CLASS_ID) VALUES (?, ?, ?, ?)",
                 {id, cd, "小" + cd, classId});
        return id;
    }
    // Empty ids and omitted values become NULL. A price of 0 is a valid variant, so it is stored
    // as 0 and not as NULL.
    QString syohin(const QString &cd, const QString &classId, const QString &groupId, const QVariant &tanka = {},
                   const QVariant &active = {})
    {
        const QString id = c().nextId("STR_GET_SYOHIN_ID");
        const QVariant nullText{QMetaType(QMetaType::QString)};
        c().exec("INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD, SYOHIN_NAME, CLASS_ID, GROUP_ID, TANKA, ACTIVE_FLG) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {id, cd, "品" + cd, classId.isEmpty() ? nullText : QVariant(classId),
                  groupId.isEmpty() ? nullText : QVariant(groupId),
                  tanka.isValid() ? tanka : QVariant(QMetaType(QMetaType::Double)),
                  active.isValid() ? active : nullText});
        return id;
    }
    // A fixed sale of 1 at 100 on 30 November 2014, without a store. Unlike in revenue(), empty
    // ids are bound as they are, not turned into NULL.
    QString uriage(const QString &syohinId, const QString &classId, const QString &groupId)
    {
        const QString id = c().nextId("STR_GET_URIAGE_ID");
        c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, SYOHIN_ID, CLASS_ID, GROUP_ID, SU, TANKA, URIAGE) "
                 "VALUES (?, ?, ?, ?, ?, 1, 100, 100)",
                 {id, QDateTime(QDate(2014, 11, 30), QTime(0, 0)), syohinId, classId, groupId});
        return id;
    }
    QString preset(const QString &syohinId, const QString &classId, const QString &groupId)
    {
        const QString id = c().nextId("STR_GET_URIAGE_M_ID");
        // SORT_ID repeats the id as a number: id "7" sorts at 7.
        c().exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME, SYOHIN_ID, CLASS_ID, GROUP_ID, SORT_ID) "
                 "VALUES (?, 'P', ?, ?, ?, ?)",
                 {id, syohinId, classId, groupId, id.toInt()});
        return id;
    }
    // A revenue record of the day; an empty store, product, category or
    // group is stored as NULL.
    void revenue(const QDate &d, const QString &tenpo, const QString &syohin, const QString &cls, const QString &grp,
                 double su, double uriage)
    {
        // TANKA is 0 in these rows, so the amount is the caller's own and not a product: su 3 and
        // uriage 500 are stored just so.
        const QVariant nullText{QMetaType(QMetaType::QString)};
        auto orNull = [&](const QString &s) { return s.isEmpty() ? nullText : QVariant(s); };
        c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SYOHIN_ID, CLASS_ID, GROUP_ID, SU, TANKA, URIAGE) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)",
                 {c().nextId("STR_GET_URIAGE_ID"), QDateTime(d, QTime(0, 0)), orNull(tenpo), orNull(syohin), orNull(cls),
                  orNull(grp), su, uriage});
    }
    QVariant value(const QString &sql, const QVariantList &binds = {}) { return c().scalar(sql, binds); }
};

// What a report window's test needs for each test function: a registry file
// of its own, no waits, a fresh database with its modules, the settings
// module keeping grid layouts in a temporary folder, and scripted prompts.
// Built in that order and taken down in reverse.
class ReportFixture {
    // A type of its own gives this call a place in the member order, before dm creates the
    // modules.
    struct NoWaits {
        NoWaits() { Timing::setScale(0); }
    };
    struct Settings {
        explicit Settings(const QString &gridPath)
        {
            DM_p = new TDM_p;
            DM_p->GRID_PATH = gridPath;
        }
        ~Settings()
        {
            // The global pointer is cleared after the delete so that nothing later finds a
            // dangling one; it also means only one fixture can live at a time.
            delete DM_p;
            DM_p = nullptr;
        }
    };
    TestRegistryFile m_reg;
    QTemporaryDir m_grids;
    NoWaits m_noWaits;

public:
    DataModules dm;

private:
    // Must stay below m_grids, whose path it reads while being initialised.
    Settings m_settings{m_grids.path() + "/grids"};

public:
    ScriptedPrompter prompts;
};
