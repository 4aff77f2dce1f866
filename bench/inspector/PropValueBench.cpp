// Value view costs on the main thread, against the 16 ms of a 60 Hz frame:
// the time from handing PropValueView a value to the first frame that shows
// it (a window on the platform of QT_QPA_PLATFORM, offscreen by default), for
// 1. an object of 10,000 numbers, already expanded (the rows in view built), and
// 2. a collapsed string of 1 MB (1,048,576 one-byte characters: counted,
//    cut to its 200-character preview, the size warning shown).
// Each is measured cold (the first load of its kind on the engine) and
// then as the median of five further loads, each in a new window on the
// same engine; the value's own preparation (InspectorValue: the string's
// count and preview; the object's list up to its first row) is given apart,
// and a five-character string's view as the floor of any value view.

#include "inspector/InspectorValue.h"

#include "QuenlarkAreaPlugins.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Quenlark;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Loads the view for the value and renders the frame that shows it
// (grabWindow draws one frame at once), in a window of its own on the one
// engine, as the application's windows share theirs.
double showOnce(QQmlEngine &engine, const InspectorValue &value, bool expanded) {
    QQuickView view(&engine, nullptr);
    ValueExpansion expansion;
    if (expanded)
        expansion.setExpanded(QStringLiteral("bench"), true);
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    view.grabWindow(); // the empty window's first frame first
    const auto start = Clock::now();
    view.setInitialProperties({{"value", QVariant::fromValue(value)},
                               {"place", QStringLiteral("bench")},
                               {"expansion", QVariant::fromValue(static_cast<QObject *>(&expansion))}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Inspector/PropValueView.qml")));
    view.grabWindow();
    const double taken = ms(Clock::now() - start);
    if (view.status() != QQuickView::Ready)
        std::fprintf(stderr, "load failed: %s\n", qPrintable(view.errors().value(0).toString()));
    return taken;
}

void measure(QQmlEngine &engine, const char *name, const InspectorValue &value, bool expanded) {
    const double cold = showOnce(engine, value, expanded);
    std::vector<double> warm;
    for (int i = 0; i < 5; ++i)
        warm.push_back(showOnce(engine, value, expanded));
    std::sort(warm.begin(), warm.end());
    std::printf("%-40s cold %8.1f ms, warm median %8.1f ms (min %.1f, max %.1f) against 16 ms\n", name, cold, warm[2],
                warm.front(), warm.back());
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    JSONValue::Object members;
    for (int i = 0; i < 10'000; ++i)
        members.emplace("key" + std::to_string(i), JSONValue::number(i));
    auto start = Clock::now();
    const InspectorValue object(JSONValue::object(std::move(members)));
    {
        // What the view's list needs before its first row: the count, the
        // members' order and the first row.
        InspectorValueChildren list;
        list.setValue(object);
        const QVariant first = list.data(list.index(0), InspectorValueChildren::LabelRole);
        std::printf("%-40s %8.1f ms (%d rows, the first \"%s\")\n", "10,000-key object: value and list",
                    ms(Clock::now() - start), list.rowCount(), qPrintable(first.toString()));
    }

    start = Clock::now();
    const InspectorValue text(JSONValue::string(std::string(1'048'576, 'a')));
    std::printf("%-40s %8.1f ms (%s)\n", "1 MB string: count, preview, warning", ms(Clock::now() - start),
                qPrintable(text.sizeWarning()));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The floor first (its cold load compiles the view for the others): the
    // same view for a value with nothing to list or count.
    measure(engine, "a five-character string, shown", InspectorValue(JSONValue::string("hello")), false);
    measure(engine, "expanded 10,000-key object, shown", object, true);
    measure(engine, "collapsed 1 MB string, shown", text, false);
    return 0;
}
