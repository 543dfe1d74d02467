// The time the layout of the composition pies takes (the pies' sizes and
// places, their labels and the picture's legend): on screen it runs on every
// change of the chart's size. A pie of 221 products (a month of the sample's
// shop), one of 2,000 falling amounts and one of 2,000 amounts in no order
// (the quantity pie follows the amounts' order), each at chart sizes of the
// screen and at picture sizes from 10 x 8 to 100 x 100 cm; the best of five
// runs in milliseconds of the processor's time (other work on the machine
// stretches the clock's), with the labels and legend entries it gave. Then
// the two pies of 221 products side by side (the amounts and the
// quantities, in another order), as the chart shows them together.
// Usage: bench_pielayout
#include "analyses/PieLayout.h"
#include "core/ChartText.h"

#include <QApplication>
#include <cstdio>
#include <ctime>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QList<TPieLayoutSlice> slices(int count, bool falling)
{
    static const char *const names[] = {"純米酒 720ml(6本パック)", "本醸造酒 1.8L", "赤ワイン 750ml", "オレンジジュース 1L(6本パック)",
                                        "輸入牛サーロイン(100g)", "みかん 1袋", "国産甘えび(100g)", "第3のビール 350ml(6本パック)",
                                        "キッチンペーパー", "即席ラーメン 5食(大容量)", "国産鶏もも(100g)", "緑茶 2L(6本パック)"};
    QList<double> values;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        // Falling as a shop's products do: a few big ones, a long tail.
        const double v = falling ? 1000000.0 / (i + 3) + 500 : 1000.0 + (i * 7919) % 5003 * (i % 13 ? 1 : 40);
        values << v;
        sum += v;
    }
    QList<TPieLayoutSlice> out;
    for (int i = 0; i < count; ++i)
        out.append({QString::fromUtf8(names[i % 12]) + (i < 12 ? QString() : QStringLiteral(" %1").arg(i / 12)),
                    QString::number(values[i] * 100 / sum, 'f', 1) + QStringLiteral(" %"), values[i]});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QFont font = ChartText::Font(QFont());
    struct Pie {
        const char *name;
        QList<TPieLayoutSlice> slices;
    } pies[] = {{"221 products", slices(221, true)}, {"2,000 falling", slices(2000, true)}, {"2,000 in no order", slices(2000, false)}};
    struct Size {
        const char *name;
        QSizeF size;
        bool picture;
    } sizes[] = {{"screen 260 x 535", {260, 535}, false},    {"screen 450 x 535", {450, 535}, false},
                 {"screen 800 x 600", {800, 600}, false},    {"screen 1400 x 900", {1400, 900}, false},
                 {"10 x 8 cm", {378, 302}, true},            {"15 x 10 cm", {567, 378}, true},
                 {"30 x 20 cm", {1134, 756}, true},          {"99 x 5 cm", {3742, 189}, true},
                 {"5 x 40 cm", {189, 1512}, true},           {"100 x 100 cm", {3780, 3780}, true}};
    // The quantities: the amounts' slices in another order of size.
    QList<TPieLayoutSlice> quantities = pies[0].slices;
    double sum = 0;
    for (int i = 0; i < quantities.size(); ++i) sum += quantities[i].value = pies[2].slices[i].value;
    for (TPieLayoutSlice &s : quantities) s.share = QString::number(s.value * 100 / sum, 'f', 1) + QStringLiteral(" %");
    std::printf("%-18s %-18s %10s %7s %7s\n", "pie", "chart", "best ms", "labels", "legend");
    for (int p = 0; p < 4; ++p) {
        const Pie &pie = pies[qMin(p, 2)];
        for (const Size &size : sizes) {
            TPieLayoutRequest r;
            r.size = size.size;
            r.font = font;
            r.legendInside = size.picture;
            r.pies << pie.slices;
            if (p == 3) {
                r.pies << quantities;
                r.titles << QStringLiteral("売上") << QStringLiteral("数量");
            }
            double best = 1e18;
            TPieLayout layout;
            for (int run = 0; run < 5; ++run) {
                const double start = cpuMs();
                layout = LayoutPies(r);
                best = std::min(best, cpuMs() - start);
            }
            std::printf("%-18s %-18s %10.1f %7d %7d\n", p == 3 ? "221, both pies" : pie.name, size.name, best, int(layout.labels.size()), int(layout.legend.size()));
        }
    }
    return 0;
}
