// What the component library's unit initialisations add to the start: the
// time to create and free its globals (application object with instance
// mutex, timer pool and ini control, theme manager, global container, the
// class registrations), against bare baselines measured in the same
// process: creating the GUI application and showing an empty main window.
// Usage: bench_vcstart [rounds] (default 200).
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "widgets/VCUnits.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    qputenv("KIVUNA_MUTEX_DIR", dir.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QElapsedTimer t;
    t.start();
    QApplication app(argc, argv);
    const double appMs = t.nsecsElapsed() / 1e6;

    std::vector<double> window, init, fini;
    for (int i = 0; i < rounds; ++i) {
        t.restart();
        {
            QMainWindow w;
            w.resize(800, 600);
            w.show();
            QCoreApplication::processEvents();
        }
        window.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        VCInitializeUnits();
        init.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        VCFinalizeUnits();
        fini.push_back(t.nsecsElapsed() / 1e6);
    }
    const double w = median(window), in = median(init), fi = median(fini);
    std::printf("rounds                                        %8d\n", rounds);
    std::printf("baseline: create the GUI application          %8.3f ms (once)\n", appMs);
    std::printf("baseline: show an empty main window           %8.3f ms (median)\n", w);
    std::printf("unit initialisations                          %8.3f ms (median)\n", in);
    std::printf("unit initialisations, first (cold)            %8.3f ms\n", init.front());
    std::printf("unit finalisations                            %8.3f ms (median)\n", fi);
    std::printf("initialisations / application creation        %8.4f\n", appMs > 0 ? in / appMs : 0.0);
    std::printf("initialisations / empty main window           %8.4f\n", w > 0 ? in / w : 0.0);
    return 0;
}
