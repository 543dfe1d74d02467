#pragma once
// Demonstration data for the sample database: a company row, stores,
// categories, products, revenue records from 2011/04/01 to 2014/11/30,
// holidays and presets. Fully deterministic (fixed seed, no use of the
// current date), so two runs with the same options give the same database.
#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

class Connection;

namespace SampleData {

struct Options {
    // Exact number of revenue records; 0 or less picks the sample size
    // (defaultRecords()).
    int64_t records = 0;
    uint32_t seed = 20141130u;
    QDate first = QDate(2011, 4, 1);
    QDate last = QDate(2014, 11, 30);
    // Called now and then while revenue records are written (done, total).
    std::function<void(int64_t, int64_t)> progress;
};

struct Result {
    int stores = 0;
    int classes = 0;
    int groups = 0;
    int products = 0;
    int64_t records = 0;
    int holidays = 0;
    int presets = 0;
};

constexpr int64_t defaultRecords() { return 150000; }

// Fills a freshly created database of the schema (its master and revenue
// tables must be empty). Identifiers are numbered after the current value
// of each table's generator, and every generator ends at the highest
// identifier of its table. The revenue rows go in one transaction with the
// five revenue indexes switched off, which are switched on again (with new
// statistics) afterwards. Throws DbError; on error nothing of the revenue
// transaction stays.
Result generate(Connection &c, const Options &options = {});

// Short weekday name as the revenue records keep it ("日" .. "土").
QString weekdayName(const QDate &d);

} // namespace SampleData
