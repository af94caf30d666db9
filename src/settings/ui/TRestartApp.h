#pragma once

#include <QDialog>
#include <array>

#include "schedule/RestartTimetable.h"

class CurrentSettings;
class ParamStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class Translator;

// "Restartare aplicatie": the weekly restart plan, the launcher's wait and the
// session lock. The window only shows and edits a plan: reading it, storing it
// and putting it in force are the plan's own.
class TRestartApp : public QDialog {
    Q_OBJECT
public:
    TRestartApp(ParamStore& params, CurrentSettings& settings, QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    // Shows the stored plan; any edit not saved is dropped.
    void StartApp();
    // Stores the plan shown and puts it in force, then closes. A store that
    // refuses the writes keeps the window open and says so.
    bool Salveaza();
    // Closing without saving, however it is done, drops the edits.
    void reject() override;

    // The plan as the controls show it.
    RestartTimetable shown() const;
    void display(const RestartTimetable& plan);

    QCheckBox& activeBox() const { return *active_; }
    QSpinBox& delayField() const { return *delay_; }
    QCheckBox& lockBox() const { return *lock_; }
    QCheckBox& dayBox(int day) const { return *days_[day - 1]; }
    QComboBox& hourList(int day, int list) const { return *hours_[day - 1][list - 1]; }
    QPushButton& saveButton() const { return *save_; }
    QPushButton& cancelButton() const { return *cancel_; }

private:
    void Restart_activClick();

    ParamStore& params_;
    CurrentSettings& settings_;
    QCheckBox* active_ = nullptr;
    QLabel* delayLabel_ = nullptr;
    QSpinBox* delay_ = nullptr;
    QCheckBox* lock_ = nullptr;
    QLabel* planTitle_ = nullptr;
    std::array<QCheckBox*, RestartTimetable::kDays> days_{};
    std::array<std::array<QComboBox*, RestartTimetable::kLists>, RestartTimetable::kDays> hours_{};
    QLabel* problem_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
