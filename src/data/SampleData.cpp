/*
 * Fills an empty database with a made-up shop: company data, stores, categories, products,
 * holidays, presets and sales records. generate() runs top to bottom in one transaction, and later
 * steps use the ids, prices and weights that earlier ones collected in memory. Sales are spread
 * over the open days of each store by weight, and each record then draws its product, quantity,
 * price and remark. All chance comes from one seeded Random, so adding, removing or reordering a
 * draw changes everything generated after it. The sales indexes are switched off before the
 * transaction starts and on again after its commit.
 */
#include "data/SampleData.h"

#include "data/Connection.h"
#include "data/Money.h"

#include <QDateTime>
#include <QList>
#include <algorithm>
#include <array>
#include <vector>

namespace SampleData {

namespace {

// Small deterministic generator (xorshift64*): the same sequence on every
// platform and library, unlike the standard distributions.
class Random {
public:
    explicit Random(uint64_t seed) : m_s(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull)
    {
        // A state of 0 would stay 0 through every shift and xor, and the generator would return
        // nothing but zeros.
        if (m_s == 0) m_s = 1;
    }
    uint64_t next()
    {
        m_s ^= m_s >> 12;
        m_s ^= m_s << 25;
        m_s ^= m_s >> 27;
        return m_s * 0x2545F4914F6CDD1Dull;
    }
    // 0 <= n < bound
    int below(int bound) { return static_cast<int>(next() % static_cast<uint64_t>(bound)); }
    // [0, 1)
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uses up one draw whatever the outcome, so the sequence moves on equally for true and false.
    bool chance(double p) { return unit() < p; }

private:
    uint64_t m_s;
};

// Both dates are inclusive: the store sells on its opening day and on its closing day.
struct StoreDef {
    const char *code;
    const char *name;
    const char *remark;
    double size;      // relative amount of business
    QDate opened;     // first day of business (invalid: before the period)
    QDate closed;     // last day of business (invalid: still open)
};

struct ItemDef {
    const char *name;
    int price;        // yen
};

// byWeight decides how quantities are drawn later and which remark the group gets; the price of
// such an item is for 100 g.
struct GroupDef {
    const char *name;
    bool byWeight;    // sold by 100 g: fractional quantities
    std::vector<ItemDef> items;
};

struct ClassDef {
    const char *name;
    std::array<GroupDef, 3> groups;
};

// Two product lines per item: the plain one and a second line with
// another size or grade.
struct VariantDef {
    const char *prefix;
    const char *suffix;
    double priceFactor;
};

// The position in this table is the store's number in Slot and in the presets, and storeIds is
// filled in the same order. Moving a row therefore moves the presets to another store.
const StoreDef kStores[] = {
    {"0001", "本店", "本部併設", 1.6, QDate(), QDate()},
    {"0002", "駅前店", nullptr, 1.3, QDate(), QDate()},
    {"0003", "港町店", nullptr, 1.0, QDate(), QDate()},
    {"0004", "青葉台店", "駐車場30台", 1.1, QDate(), QDate()},
    {"0005", "緑ヶ丘店", "2013年8月31日閉店", 0.7, QDate(), QDate(2013, 8, 31)},
    {"0006", "桜川店", "2012年10月1日開店", 0.9, QDate(2012, 10, 1), QDate()},
};

// Runs parallel to kClasses: entry n belongs to class n, so a class added or moved there needs the
// same change here. The first line of each pair is the plain one, which later gets the full
// popularity.
const std::array<VariantDef, 2> kVariants[] = {
    // per class: the two lines of every item
    {{{"", "", 1.0}, {"特選", "", 1.6}}},
    {{{"国産", "(100g)", 1.0}, {"輸入", "(100g)", 0.65}}},
    {{{"", "", 1.0}, {"", "(徳用)", 1.8}}},
    {{{"", "", 1.0}, {"", "(大容量)", 1.7}}},
    {{{"", "", 1.0}, {"", "(6本パック)", 5.4}}},
    {{{"", "", 1.0}, {"", "(詰替用)", 0.8}}},
};

// The order gives the codes, so moving a class, group or item renumbers what follows. The presets
// find their products by the full name built from prefix, item name and suffix, so renaming an
// item here can drop a preset.
const ClassDef kClasses[] = {
    {"青果",
     {{{"野菜", false,
        {{"キャベツ", 158}, {"大根", 128}, {"人参 3本", 198}, {"玉ねぎ 3個", 178}, {"じゃがいも 4個", 198},
         {"トマト", 98}, {"きゅうり 3本", 158}, {"ほうれん草", 148}, {"長ねぎ", 128}, {"ピーマン 5個", 128},
         {"なす 3本", 198}, {"ブロッコリー", 198}}},
       {"果物", false,
        {{"りんご", 128}, {"バナナ", 198}, {"みかん 1袋", 398}, {"いちご 1パック", 498}, {"ぶどう", 598},
         {"梨", 158}, {"キウイフルーツ", 68}, {"グレープフルーツ", 128}}},
       {"きのこ・豆", false,
        {{"しめじ", 98}, {"えのき茸", 88}, {"生しいたけ", 198}, {"まいたけ", 128}, {"もやし", 28},
         {"枝豆", 298}, {"エリンギ", 148}}}}}},
    {"精肉・鮮魚",
     {{{"牛肉", true,
        {{"牛肩ロース", 598}, {"牛バラ", 398}, {"牛もも", 458}, {"牛ヒレ", 998}, {"牛サーロイン", 898},
         {"牛こま切れ", 298}}},
       {"豚肉・鶏肉", true,
        {{"豚ロース", 248}, {"豚バラ", 228}, {"豚こま切れ", 158}, {"豚ひき肉", 138}, {"鶏もも", 158},
         {"鶏むね", 88}, {"手羽先", 98}, {"合いびき肉", 168}}},
       {"鮮魚", true,
        {{"生鮭", 298}, {"まぐろ赤身", 498}, {"ぶり", 358}, {"さば", 158}, {"あじ", 128}, {"いか", 178},
         {"甘えび", 398}}}}}},
    {"日配",
     {{{"乳製品", false,
        {{"牛乳 1000ml", 198}, {"ヨーグルト 400g", 158}, {"プロセスチーズ", 298}, {"バター 200g", 398},
         {"生クリーム", 258}, {"飲むヨーグルト", 128}}},
       {"パン", false,
        {{"食パン 6枚切", 168}, {"ロールパン", 148}, {"クロワッサン", 198}, {"あんパン", 108},
         {"フランスパン", 228}, {"メロンパン", 118}}},
       {"豆腐・練り物", false,
        {{"絹ごし豆腐", 58}, {"木綿豆腐", 58}, {"油揚げ", 78}, {"納豆 3個", 88}, {"ちくわ", 98},
         {"かまぼこ", 198}, {"さつま揚げ", 158}}}}}},
    {"加工食品",
     {{{"調味料", false,
        {{"濃口醤油 1L", 248}, {"米みそ 750g", 298}, {"上白糖 1kg", 198}, {"食塩 1kg", 128},
         {"マヨネーズ", 228}, {"トマトケチャップ", 178}, {"サラダ油 1000g", 348}}},
       {"麺類", false,
        {{"うどん 3食", 128}, {"そば 3食", 148}, {"スパゲッティ 500g", 198}, {"即席ラーメン 5食", 398},
         {"焼きそば 3食", 168}, {"そうめん", 298}}},
       {"菓子", false,
        {{"ポテトチップス", 98}, {"チョコレート", 108}, {"せんべい", 198}, {"クッキー", 228},
         {"キャンディ", 158}, {"ようかん", 248}, {"ビスケット", 128}}}}}},
    {"飲料・酒",
     {{{"清涼飲料", false,
        {{"緑茶 2L", 158}, {"ウーロン茶 2L", 148}, {"ミネラルウォーター 2L", 98}, {"オレンジジュース 1L", 198},
         {"缶コーヒー", 78}, {"炭酸飲料 1.5L", 168}}},
       {"ビール", false,
        {{"ビール 350ml", 218}, {"ビール 500ml", 278}, {"発泡酒 350ml", 158}, {"第3のビール 350ml", 138},
         {"ノンアルコールビール", 148}}},
       {"日本酒・ワイン", false,
        {{"純米酒 720ml", 1280}, {"本醸造酒 1.8L", 1980}, {"赤ワイン 750ml", 980}, {"白ワイン 750ml", 980},
         {"梅酒 720ml", 1180}, {"焼酎 900ml", 1080}}}}}},
    {"日用品",
     {{{"洗剤", false,
        {{"衣料用洗剤", 298}, {"食器用洗剤", 158}, {"柔軟剤", 348}, {"住居用洗剤", 258},
         {"漂白剤", 198}}},
       {"紙製品", false,
        {{"ティッシュペーパー 5箱", 298}, {"トイレットペーパー 12ロール", 398}, {"キッチンペーパー", 198},
         {"紙皿", 108}, {"ウェットティッシュ", 158}}},
       {"台所用品", false,
        {{"食品用ラップ", 198}, {"アルミホイル", 178}, {"保存袋", 248}, {"スポンジ 3個", 128},
         {"ゴミ袋 45L", 198}, {"割り箸", 98}}}}}},
};

const char *const kRemarks[] = {"タイムセール", "まとめ買い", "予約販売", "チラシ掲載", "試食販売", "配達"};

// Shop holidays (every store closed).
const QDate kHolidays[] = {
    QDate(2012, 1, 1), QDate(2013, 1, 1), QDate(2014, 1, 1),
    QDate(2011, 8, 16), QDate(2012, 2, 15), QDate(2013, 2, 20), QDate(2014, 2, 19),
    QDate(2012, 8, 16), QDate(2013, 8, 16), QDate(2014, 8, 16),
};

// What the sales step needs of a product once its row is written, kept in memory so that no
// product is read back.
struct Product {
    QString id;
    QString name;
    QString classId;
    QString groupId;
    Money price;
    bool byWeight = false;
    // Invalid while the product is still sold. The day itself still counts as a day on sale.
    QDate lastDay;    // discontinued: last day on sale
};

// One store on one day it is open; store is the index into kStores and storeIds.
struct Slot {
    QDate day;
    int store;
};

int64_t generatorValue(Connection &c, const char *generator)
{
    // A step of 0 reads the generator without advancing it. The name goes into the text because an
    // identifier cannot be a bound parameter.
    return c.scalar(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QLatin1String(generator)))
        .toLongLong();
}

void setGenerator(Connection &c, const char *generator, int64_t value)
{
    c.exec(QStringLiteral("SET GENERATOR %1 TO %2").arg(QLatin1String(generator)).arg(value));
}

const char *const kUriageIndexes[] = {"T_URIAGE_URIAGE_DATE", "T_URIAGE_TENPO_ID", "T_URIAGE_CLASS_ID",
                                      "T_URIAGE_GROUP_ID", "T_URIAGE_SYOHIN_ID"};

// While inactive, the indexes need no upkeep on each insert; activating one rebuilds it in a
// single pass over the table. The statistics follow so that the optimizer sees the selectivity of
// the filled table.
void switchUriageIndexes(Connection &c, bool active)
{
    for (const char *ix : kUriageIndexes)
        c.exec(QStringLiteral("ALTER INDEX %1 %2").arg(QLatin1String(ix), active ? QStringLiteral("ACTIVE")
                                                                                 : QStringLiteral("INACTIVE")));
    if (active)
        for (const char *ix : kUriageIndexes) c.exec(QStringLiteral("SET STATISTICS INDEX %1").arg(QLatin1String(ix)));
}

// Switches the revenue indexes off for its lifetime.
class IndexesOff {
public:
    explicit IndexesOff(Connection &c) : m_c(c) { switchUriageIndexes(c, false); }
    // Does its work only when generate() leaves before on() succeeded. The error is swallowed
    // because a destructor that throws while another exception unwinds would end the program.
    ~IndexesOff()
    {
        if (m_on) return;
        try {
            switchUriageIndexes(m_c, true);
        } catch (const DbError &) {
            // already failing; the caller reports the first error
        }
    }
    void on()
    {
        switchUriageIndexes(m_c, true);
        // Set after the switch, so that if activation throws the destructor tries once more.
        m_on = true;
    }

private:
    Connection &m_c;
    bool m_on = false;
};

// A null pointer becomes a null of string type rather than an invalid variant, so the bound value
// still says which type it has.
QVariant text(const char *s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(QMetaType::fromType<QString>()); }
QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }

double weekdayFactor(const QDate &d)
{
    // Qt counts from Monday as 1, so the raised days are Friday, Saturday and Sunday.
    switch (d.dayOfWeek()) {
    case 5: return 1.10;
    case 6: return 1.40;
    case 7: return 1.30;
    default: return 1.0;
    }
}

double monthFactor(int month)
{
    static const double f[12] = {1.05, 0.85, 0.95, 0.95, 1.0, 0.95, 1.05, 1.15, 0.95, 0.95, 1.0, 1.25};
    // Expects 1 to 12; August and December stand out as the strong months.
    return f[month - 1];
}

} // namespace

QString weekdayName(const QDate &d)
{
    static const char *const names[7] = {"日", "月", "火", "水", "木", "金", "土"};
    // Qt gives Sunday as 7, and the remainder turns it into 0, the first name; Monday to Saturday
    // keep 1 to 6.
    return QString::fromUtf8(names[d.dayOfWeek() % 7]);
}

// Throws DbError when the period is invalid or reversed, when sales, products or stores already
// exist, or when the period holds no open day. The same options yield the same drawn data, while
// the ids depend on where the generators stand.
Result generate(Connection &c, const Options &options)
{
    if (!options.first.isValid() || !options.last.isValid() || options.last < options.first)
        throw DbError(QStringLiteral("期間が正しくありません。"));
    // Checked before the indexes are touched or a row is written, so a refusal changes nothing.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE")).toLongLong() != 0
        || c.scalar(QStringLiteral("SELECT COUNT(*) FROM T_SYOHIN")).toLongLong() != 0
        || c.scalar(QStringLiteral("SELECT COUNT(*) FROM T_TENPO")).toLongLong() != 0)
        throw DbError(QStringLiteral("データベースが空ではありません。"));

    Random rnd(options.seed);
    Result res;
    const int64_t total = options.records > 0 ? options.records : defaultRecords();

    // The ids are counted in memory from here and the generators set once at the end, which saves
    // a query per row. Each use increments first, so a generator at 0 gives 1 as the first id.
    int64_t tenpoId = generatorValue(c, "GEN_TENPO_ID");
    int64_t classId = generatorValue(c, "GEN_CLASS_ID");
    int64_t groupId = generatorValue(c, "GEN_GROUP_ID");
    int64_t syohinId = generatorValue(c, "GEN_SYOHIN_ID");
    int64_t uriageId = generatorValue(c, "GEN_URIAGE_ID");
    int64_t presetId = generatorValue(c, "GEN_URIAGE_M_ID");
    int64_t holidayId = generatorValue(c, "GEN_KYUJITSU_ID");

    // Stored in the company record and applied to every amount below, so the sales agree with the
    // rule the company data names.
    const QString rule = QStringLiteral("四捨五入");

    // The order of these two matters. Locals are destroyed in reverse, so when an exception
    // leaves, the transaction ends first and only then are the indexes switched on again.
    IndexesOff indexes(c);
    Transaction tr(c);

    // An UPDATE without WHERE: the company row must already exist, as none is inserted here.
    c.exec(QStringLiteral("UPDATE T_KAISYA SET KAISYA_NAME = ?, DAIHYO = ?, YUBIN = ?, ADDRESS = ?, TEL = ?, "
                          "FAX = ?, HASU_SYORI = ?, PASS_WORD = ?, KESSANTSUKI = ?, SHIMEBI = ?, "
                          "TENPO_NAME = ?, SYOHIN_NAME = ?"),
           {QStringLiteral("サンプル商事株式会社"), QStringLiteral("見本　太郎"), QStringLiteral("100-0001"),
            QStringLiteral("東京都千代田区見本町一丁目2番3号"), QStringLiteral("03-0000-0001"),
            QStringLiteral("03-0000-0002"), rule, QString(), 3, QStringLiteral("末日"), QStringLiteral("店舗"),
            QStringLiteral("商品")});

    // Stores.
    QStringList storeIds;
    {
        Prepared q = c.prepare(QStringLiteral(
            "INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME, BIKOU, ACTIVE_FLG) VALUES (?, ?, ?, ?, ?)"));
        for (const StoreDef &s : kStores) {
            const QString id = Connection::formatId(++tenpoId);
            q.bindValue(0, id);
            q.bindValue(1, QString::fromLatin1(s.code));
            q.bindValue(2, QString::fromUtf8(s.name));
            q.bindValue(3, text(s.remark));
            // The flag follows from the closing date alone, whatever period is generated.
            q.bindValue(4, s.closed.isValid() ? QVariant(QStringLiteral("終了")) : nullText());
            Connection::run(q);
            storeIds << id;
            ++res.stores;
        }
    }

    // Categories and products.
    std::vector<Product> products;
    // Runs parallel to products: the weight at an index belongs to the product at that index.
    std::vector<double> popularity;
    {
        Prepared qc = c.prepare(
            QStringLiteral("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD, CLASS_NAME, BIKOU) VALUES (?, ?, ?, ?)"));
        Prepared qg = c.prepare(QStringLiteral(
            "INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, GROUP_NAME, CLASS_ID, BIKOU) VALUES (?, ?, ?, ?, ?)"));
        Prepared qs = c.prepare(QStringLiteral(
            "INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD, SYOHIN_NAME, CLASS_ID, GROUP_ID, TANKA, BIKOU, ACTIVE_FLG) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        // Numbers the class for its code and also picks its entry in kVariants.
        int ci = 0;
        for (const ClassDef &cd : kClasses) {
            const QString cid = Connection::formatId(++classId);
            const QString ccode = QStringLiteral("%1").arg(ci + 1, 2, 10, QLatin1Char('0'));
            qc.bindValue(0, cid);
            qc.bindValue(1, ccode);
            qc.bindValue(2, QString::fromUtf8(cd.name));
            qc.bindValue(3, nullText());
            Connection::run(qc);
            ++res.classes;
            int gi = 0;
            for (const GroupDef &gd : cd.groups) {
                const QString gid = Connection::formatId(++groupId);
                // Codes nest: the third group of the second class is "0203", and its first product
                // "0203001".
                const QString gcode = ccode + QStringLiteral("%1").arg(gi + 1, 2, 10, QLatin1Char('0'));
                qg.bindValue(0, gid);
                qg.bindValue(1, gcode);
                qg.bindValue(2, QString::fromUtf8(gd.name));
                qg.bindValue(3, cid);
                qg.bindValue(4, gd.byWeight ? QVariant(QStringLiteral("100g単位で販売")) : nullText());
                Connection::run(qg);
                ++res.groups;
                // Counts on across both lines, so codes stay unique within the group. The
                // vegetables have 12 items, so the second line starts at 013.
                int seq = 0;
                for (const VariantDef &v : kVariants[ci]) {
                    for (const ItemDef &it : gd.items) {
                        ++seq;
                        Product p;
                        p.id = Connection::formatId(++syohinId);
                        p.name = QString::fromUtf8(v.prefix) + QString::fromUtf8(it.name) + QString::fromUtf8(v.suffix);
                        p.classId = cid;
                        p.groupId = gid;
                        p.byWeight = gd.byWeight;
                        // Prices end in 8 as shop prices do.
                        int price = static_cast<int>(it.price * v.priceFactor);
                        // The factor's result is cut to whole yen, then its last digit replaced:
                        // 158 × 1.6 gives 252 and so 258, and 1280 becomes 1288.
                        if (price >= 20) price = price / 10 * 10 + 8;
                        p.price = Money::fromInt(price);
                        QString remark;
                        // Of 100 products about 4 end in March 2013 and 3 in June 2014; another 3
                        // get the seasonal remark, which does not limit when they sell.
                        const int r = rnd.below(100);
                        if (r < 4) {
                            p.lastDay = QDate(2013, 3, 31);
                            remark = QStringLiteral("2013年3月末で販売終了");
                        } else if (r < 7) {
                            p.lastDay = QDate(2014, 6, 30);
                            remark = QStringLiteral("2014年6月末で販売終了");
                        } else if (r < 10) {
                            remark = QStringLiteral("季節商品");
                        }
                        qs.bindValue(0, p.id);
                        qs.bindValue(1, gcode + QStringLiteral("%1").arg(seq, 3, 10, QLatin1Char('0')));
                        qs.bindValue(2, p.name);
                        qs.bindValue(3, cid);
                        qs.bindValue(4, gid);
                        qs.bindValue(5, p.price.toVariant());
                        qs.bindValue(6, remark.isEmpty() ? nullText() : QVariant(remark));
                        // Set for any product with a last day, even if the generated period ends
                        // before it.
                        qs.bindValue(7, p.lastDay.isValid() ? QVariant(QStringLiteral("終了")) : nullText());
                        Connection::run(qs);
                        // A few best sellers and a long tail; second lines sell less.
                        const double w = (1.0 + 8.0 / (1 + rnd.below(12))) * (&v == &kVariants[ci][0] ? 1.0 : 0.4);
                        products.push_back(p);
                        popularity.push_back(w);
                        ++res.products;
                    }
                }
                ++gi;
            }
            ++ci;
        }
    }

    // Holidays.
    QList<QDate> holidays;
    {
        Prepared q = c.prepare(
            QStringLiteral("INSERT INTO T_KYUJITSU (KYUJITSU_ID, TENPO_ID, KYUJITSU_DATE) VALUES (?, ?, ?)"));
        for (const QDate &d : kHolidays) {
            // Holidays outside the period are neither stored nor needed, as the list only serves
            // to leave out days below.
            if (d < options.first || d > options.last) continue;
            q.bindValue(0, Connection::formatId(++holidayId));
            // No store is named, since the holiday closes them all.
            q.bindValue(1, nullText());
            q.bindValue(2, d);
            Connection::run(q);
            holidays << d;
            ++res.holidays;
        }
    }

    // Presets.
    {
        Prepared q = c.prepare(QStringLiteral(
            "INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME, TENPO_ID, CLASS_ID, GROUP_ID, SYOHIN_ID, SU, "
            "TANKA, BIKOU, SORT_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // store is an index into storeIds, and product the complete name with the prefix and
        // suffix of its line.
        struct PresetDef {
            const char *name;
            int store;
            const char *product;
            const char *qty;
            const char *remark;
        };
        const PresetDef presets[] = {
            {"本店　キャベツ定番", 0, "キャベツ", "10", nullptr},
            {"本店　牛乳まとめ売り", 0, "牛乳 1000ml", "12", "まとめ買い"},
            {"駅前店　缶コーヒー", 1, "缶コーヒー", "24", nullptr},
            {"港町店　生鮭", 2, "国産生鮭(100g)", "3.5", "100g単位"},
            {"青葉台店　トイレットペーパー", 3, "トイレットペーパー 12ロール", "5", "特売"},
        };
        for (const PresetDef &pd : presets) {
            const QString name = QString::fromUtf8(pd.product);
            const auto it = std::find_if(products.begin(), products.end(),
                                         [&](const Product &p) { return p.name == name; });
            // Skipped before an id is taken, so the preset numbers stay without gaps.
            if (it == products.end()) continue;
            const int64_t n = ++presetId;
            q.bindValue(0, Connection::formatId(n));
            q.bindValue(1, QString::fromUtf8(pd.name));
            q.bindValue(2, storeIds.value(pd.store));
            q.bindValue(3, it->classId);
            q.bindValue(4, it->groupId);
            q.bindValue(5, it->id);
            // Kept as text in the table so that "3.5" is read as the exact decimal.
            q.bindValue(6, Money::fromString(QString::fromLatin1(pd.qty)).toVariant());
            q.bindValue(7, it->price.toVariant());
            q.bindValue(8, text(pd.remark));
            // The sort order repeats the number of the id, so presets sort in the order of the
            // table above.
            q.bindValue(9, static_cast<int>(n));
            Connection::run(q);
            ++res.presets;
        }
    }

    // Revenue: every business day of every open store is a slot; the
    // records are spread over the openDays by weight, so that the total is
    // exactly the number asked for.
    std::vector<Slot> openDays;
    // Runs parallel to openDays.
    std::vector<double> dayWeight;
    for (QDate d = options.first; d <= options.last; d = d.addDays(1)) {
        if (holidays.contains(d)) continue;
        // Makes business grow by 4 percent of the starting level for each 365 days, without
        // compounding.
        const double years = options.first.daysTo(d) / 365.0;
        for (int s = 0; s < int(std::size(kStores)); ++s) {
            const StoreDef &sd = kStores[s];
            if (sd.opened.isValid() && d < sd.opened) continue;
            if (sd.closed.isValid() && d > sd.closed) continue;
            // The main store on a December Saturday at the start of the period weighs 1.6 × 1.40 ×
            // 1.25 = 2.8, then varied by chance between 0.8 and 1.2 times.
            const double w = sd.size * weekdayFactor(d) * monthFactor(d.month()) * (1.0 + 0.04 * years)
                             * (0.8 + 0.4 * rnd.unit());
            openDays.push_back({d, s});
            dayWeight.push_back(w);
        }
    }
    // Without a slot there is nowhere to put the records. The exception leaves before the commit.
    if (openDays.empty()) throw DbError(QStringLiteral("売上データを作成する日がありません。"));
    double weightSum = 0;
    for (double w : dayWeight) weightSum += w;

    // Cumulative popularity for drawing a product.
    std::vector<double> cumulative(popularity.size());
    double acc = 0;
    // Ends with acc as the sum of all weights. Weights 9 and 5 give 9 and 14, so a number from 9
    // up to 14 picks the second product.
    for (size_t i = 0; i < popularity.size(); ++i) cumulative[i] = (acc += popularity[i]);

    {
        Prepared q = c.prepare(QStringLiteral(
            "INSERT INTO T_URIAGE (URIAGE_ID, TENPO_ID, URIAGE_DATE, YOBI, URIAGE_Y, URIAGE_M, CLASS_ID, "
            "GROUP_ID, SYOHIN_ID, SU, TANKA, URIAGE, BIKOU) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QVariant noRemark = nullText();
        const QString returned = QStringLiteral("返品");
        int64_t written = 0;
        double before = 0;
        // At least 1, because totals under 100 would otherwise give 0 and the remainder below
        // would divide by it.
        const int64_t step = std::max<int64_t>(1, total / 100);
        for (size_t si = 0; si < openDays.size(); ++si) {
            const double after = before + dayWeight[si];
            // Each slot fills up to a running target instead of rounding its own share, so cut
            // fractions carry over to later slots. With 10 records and three equal weights the
            // targets are 3, 6 and 10. The last target is the total itself, so rounding in the
            // doubles cannot lose a record.
            const int64_t upto = si + 1 == openDays.size()
                                     ? total
                                     : static_cast<int64_t>(static_cast<double>(total) * (after / weightSum));
            before = after;
            const Slot &slot = openDays[si];
            const QDateTime when(slot.day, QTime(0, 0));
            const QString yobi = weekdayName(slot.day);
            const QString store = storeIds[slot.store];
            // written runs on across the slots; one whose target has not moved gets no record.
            for (; written < upto; ++written) {
                // A product on sale that day.
                const Product *p = nullptr;
                // A product past its last day is drawn again. The number of tries is limited so
                // that a day with few products on sale cannot hold up the loop.
                for (int tries = 0; tries < 20 && !p; ++tries) {
                    const double x = rnd.unit() * acc;
                    // Finds the first sum greater than x, so each product owns a stretch as wide
                    // as its weight.
                    const size_t i = std::upper_bound(cumulative.begin(), cumulative.end(), x) - cumulative.begin();
                    // The limit keeps the index inside the list should rounding bring x up to acc.
                    const Product &cand = products[std::min(i, products.size() - 1)];
                    if (!cand.lastDay.isValid() || slot.day <= cand.lastDay) p = &cand;
                }
                // Each pass must write a record, or the total would fall short.
                if (!p) p = &products.front();

                Money su;
                if (p->byWeight) {
                    su = Money::fromRaw((5 + rnd.below(60)) * (Money::kScale / 2));   // 2.5 .. 32 (x 100 g)
                    // One weighed sale in ten gets up to 9 hundredths more, such as 2.57 instead
                    // of 2.5, so that amounts with fractions occur and the rounding has work to
                    // do.
                    if (rnd.chance(0.1)) su = Money::fromRaw(su.raw() + rnd.below(10) * (Money::kScale / 100));
                } else {
                    const int r = rnd.below(100);
                    // Of 100 sales about 45 are of 1 to 5 pieces, 40 of 5 to 20 and 15 of 20 to
                    // 80.
                    su = Money::fromInt(r < 45 ? 1 + rnd.below(5) : r < 85 ? 5 + rnd.below(16) : 20 + rnd.below(61));
                }
                Money tanka = p->price;
                QVariant remark = noRemark;
                // Of 1000 records about 60 are discounted, 4 are returns and 16 carry some other
                // remark; the rest have none. The cases exclude each other, so a return keeps the
                // full price.
                const int r = rnd.below(1000);
                if (r < 60) {
                    // Discounted: 10, 20 or 30 percent off, kept to the sen.
                    const int off = 1 + rnd.below(3);
                    // Multiplied before dividing, so nothing is lost early: 158 yen less 10
                    // percent is raw 1580000 × 9 / 10 = 1422000, or 142.2.
                    tanka = Money::fromRaw(tanka.raw() * (10 - off) / 10);
                    remark = off == 1 ? QStringLiteral("10%引き") : off == 2 ? QStringLiteral("特売") : QStringLiteral("見切り品");
                } else if (r < 64) {
                    // Replaces the quantity drawn above with -1 or -2, for weighed goods too, and
                    // so makes the amount negative.
                    su = -Money::fromInt(1 + rnd.below(2));
                    remark = returned;
                } else if (r < 80) {
                    remark = QString::fromUtf8(kRemarks[rnd.below(int(std::size(kRemarks)))]);
                }
                // Computed from the final quantity and price, so it must come after the discount
                // and return cases. Three pieces at 142.2 make 426.6, stored as 427.
                const Money amount = Money::byRule(rule, Money::multiply(su, tanka));

                q.bindValue(0, Connection::formatId(++uriageId));
                q.bindValue(1, store);
                q.bindValue(2, when);
                q.bindValue(3, yobi);
                // Weekday, year and month repeat what the date already says, so all of them must
                // come from the same slot.
                q.bindValue(4, slot.day.year());
                q.bindValue(5, slot.day.month());
                q.bindValue(6, p->classId);
                q.bindValue(7, p->groupId);
                q.bindValue(8, p->id);
                q.bindValue(9, su.toVariant());
                q.bindValue(10, tanka.toVariant());
                q.bindValue(11, amount.toVariant());
                q.bindValue(12, remark);
                Connection::run(q);
                // Called inside the open transaction, after the insert; an exception thrown by the
                // callback leaves before the commit.
                if (options.progress && (written + 1) % step == 0) options.progress(written + 1, total);
            }
        }
        res.records = written;
    }

    // Moves each generator to the last id used here. Otherwise the next id drawn from it would
    // repeat one of these rows.
    setGenerator(c, "GEN_TENPO_ID", tenpoId);
    setGenerator(c, "GEN_CLASS_ID", classId);
    setGenerator(c, "GEN_GROUP_ID", groupId);
    setGenerator(c, "GEN_SYOHIN_ID", syohinId);
    setGenerator(c, "GEN_URIAGE_ID", uriageId);
    setGenerator(c, "GEN_URIAGE_M_ID", presetId);
    setGenerator(c, "GEN_KYUJITSU_ID", holidayId);

    tr.commit();
    // Comes after the commit, so the indexes are built over the finished rows. If this throws, the
    // caller gets an error although the data is already stored.
    indexes.on();
    return res;
}

} // namespace SampleData
