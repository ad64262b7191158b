// The profile window: the heights along a line drawn in the 3D view against
// the distance along it, its length and the metres it climbs and descends,
// and the button that saves it as CSV (through a hook: where it goes is the
// main window's).
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "plot/Profile.h"

class QLabel;
class QPushButton;

namespace korvale::plot {

/// Draws a profile: height (m) up, distance (m) along, ticks at round values.
class ProfileChart final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileChart(QWidget* parent = nullptr);
    void SetProfile(const Profile* profile);
    QSize sizeHint() const override { return {480, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Profile* m_profile = nullptr;
};

class ProfileWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileWindow(QWidget* parent = nullptr);

    /// Shows the profile: the chart, and its length, climb and descent.
    void SetProfile(Profile profile);
    const Profile& Shown() const { return m_profile; }

    /// Saves the profile shown ("CSVで保存"). Empty: the button does nothing.
    std::function<void(const Profile&)> SaveHook;

    ProfileChart* Chart = nullptr;
    QLabel* LengthLabel = nullptr;
    QLabel* RiseLabel = nullptr;
    QLabel* FallLabel = nullptr;
    QPushButton* SaveButton = nullptr;

private:
    Profile m_profile;
};

/// "1234.56 m": metres to the centimetre, in the C locale.
QString MetresText(double metres);

}  // namespace korvale::plot
