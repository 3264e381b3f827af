#include "bench_window.h"

#include "bench_process.h"
#include "conninfo.h"
#include "db_table.h"
#include "main_window.h"
#include "minihtmllabel.h"
#include "result_table.h"
#include "sb.h"
#include "slimbutton.h"
#include "slimprogressbar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace bench {

namespace {

// A timer of interval 0 fires once in every pass of event processing; it
// costs no wake-up of its own, so it does not slow down what it watches.
// The heap is sampled at most every 5 ms (a sample walks malloc's bins).
class Probe : public QObject {
public:
    explicit Probe(TFMain *window) : window_(window) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Sample(); });
    }
    void Start() {
        clock_.start();
        last_ = lastHeap_ = 0;
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    void Sample() {
        const qint64 now = clock_.nsecsElapsed();
        const int position = window_->PG()->Position(), max = window_->PG()->Max();
        if (double(now - last_) / 1e6 > result.longestGapMs) {
            result.longestGapMs = double(now - last_) / 1e6;
            result.gapEndMs = double(now) / 1e6;
            result.gapFrom = QStringLiteral("%1/%2").arg(lastPosition_).arg(lastMax_);
            result.gapTo = QStringLiteral("%1/%2").arg(position).arg(max);
        }
        last_ = now;
        lastPosition_ = position;
        lastMax_ = max;
        ++result.passes;
        if (now - lastHeap_ >= 5000000) {
            result.peakHeapMb = std::max(result.peakHeapMb, HeapMb());
            lastHeap_ = now;
        }
        result.progressMax = std::max(result.progressMax, window_->PG()->Max());
        if (max > 0 && firstMax_ == 0) firstMax_ = max;
        if (max > 0 && max != firstMax_ && result.secondPhaseMs == 0)
            result.secondPhaseMs = double(now) / 1e6;
    }

    WindowCheck result;

private:
    TFMain *window_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, lastHeap_ = 0;
    int lastPosition_ = 0, lastMax_ = 0, firstMax_ = 0;
};

} // namespace

CheckWindow::CheckWindow(const QString &connectPath, const QString &selector)
    : window_(std::make_unique<TFMain>(QStringList{QStringLiteral("artnrcheck"), connectPath,
                                                   selector, QStringLiteral("12272")})) {
    window_->show();
    if (!QTest::qWaitFor([&] { return window_->StartupHandled(); }, 60000) || !window_->isEnabled())
        Die(QStringLiteral("the window did not start on ") +
            QString::fromStdString(dbe::MaskConninfoPassword(connectPath.toStdString())));
}

CheckWindow::~CheckWindow() = default;

WindowCheck CheckWindow::Click() {
    return Measured(window_->SlimButton4());
}

WindowCheck CheckWindow::DeleteRun() {
    // The question box is answered from inside its own event loop, where
    // the probe goes on sampling.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<TFSB_BOX *>(QApplication::activeModalWidget())) {
            answer.stop();
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        }
    });
    answer.start();
    return Measured(window_->SlimButton3());
}

WindowCheck CheckWindow::Measured(QWidget *button) {
    // Whatever the start or an earlier round left is handled first.
    QCoreApplication::processEvents();
    Probe probe(window_.get());
    probe.Start();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button, Qt::LeftButton);
    probe.result.ms = double(clock.nsecsElapsed()) / 1e6;
    probe.Sample(); // the gap up to the end of the click counts too
    probe.result.peakHeapMb = std::max(probe.result.peakHeapMb, HeapMb());
    probe.Stop();
    QCoreApplication::processEvents();
    WindowCheck r = probe.result;
    r.verdict = window_->rlb()->Text();
    r.progressEnd = window_->PG()->Position();
    TResultTable *km = window_->KM();
    km->First();
    while (!km->Eof()) {
        r.booked.insert(km->FieldByName(QStringLiteral("ID"))->AsInteger(),
                        km->FieldByName(QStringLiteral("STK"))->AsString());
        km->Next();
    }
    km->First();
    return r;
}

} // namespace bench
