// The real window, offscreen: started as the host starts it, "Überprüfen"
// clicked, and every pass of its event processing watched while the check
// runs.
#pragma once

#include <QMap>
#include <QString>

#include <memory>

class TFMain;
class QWidget;

namespace bench {

struct WindowCheck {
    double ms = 0;           // from the click to the verdict and the quantities
    double longestGapMs = 0; // between two passes of event processing
    double peakHeapMb = 0;   // malloc's heap in use, sampled at every pass
    int passes = 0;
    // Where the longest gap ended (ms after the probe started) and the
    // progress bar (position/max) at its two ends.
    double gapEndMs = 0;
    QString gapFrom, gapTo;
    QString verdict;
    int progressMax = 0, progressEnd = -1;
    // When the progress bar first took another maximum than its first one
    // (ms after the probe started; 0 when it never did): where an operation
    // goes on with another, such as the delete run with its check.
    double secondPhaseMs = 0;
    QMap<int, QString> booked; // result ID -> booked quantity shown
};

class CheckWindow {
public:
    // connectPath and selector as on the host's command line.
    CheckWindow(const QString &connectPath, const QString &selector);
    ~CheckWindow();
    WindowCheck Click();
    // "Alle doppelten löschen" clicked and its question answered "Ja", to
    // the end of the check that follows it; the articles it deleted are the
    // result table's rows before less those after.
    WindowCheck DeleteRun();

private:
    // Clicks `button` with the probe running; the rows of the result
    // table after it.
    WindowCheck Measured(QWidget *button);
    std::unique_ptr<TFMain> window_;
};

} // namespace bench
