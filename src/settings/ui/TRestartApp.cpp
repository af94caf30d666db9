/*
 * Lets the operator edit a RestartTimetable and hands it to the store and to the settings in
 * force. display() puts a plan into the controls and shown() collects one from them; StartApp()
 * and Salveaza() join these to the plan's own read(), write() and applyTo(). The constructor ends
 * by loading the stored plan, while the captions come only with applyLanguage(). Both references
 * are kept, so the store and the settings must outlive the window.
 */
#include "settings/ui/TRestartApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "i18n/Translator.h"
#include "settings/CurrentSettings.h"
#include "store/ParamStore.h"

TRestartApp::TRestartApp(ParamStore& params, CurrentSettings& settings, QWidget* parent)
    : QDialog(parent), params_(params), settings_(settings) {
    setObjectName(QStringLiteral("TRestartApp"));
    auto* layout = new QVBoxLayout(this);

    active_ = new QCheckBox(this);
    active_->setObjectName(QStringLiteral("Restart_activ"));
    layout->addWidget(active_);
    auto* delayRow = new QHBoxLayout;
    delayLabel_ = new QLabel(this);
    delay_ = new QSpinBox(this);
    delay_->setObjectName(QStringLiteral("Restart delay"));
    delay_->setRange(RestartTimetable::kMinDelay, RestartTimetable::kMaxDelay);
    delay_->setSingleStep(RestartTimetable::kDelayStep);
    delayLabel_->setBuddy(delay_);
    delayRow->addWidget(delayLabel_);
    delayRow->addWidget(delay_);
    delayRow->addStretch();
    layout->addLayout(delayRow);
    lock_ = new QCheckBox(this);
    lock_->setObjectName(QStringLiteral("Workstation lock"));
    layout->addWidget(lock_);

    auto* plan = new QGroupBox(this);
    planTitle_ = new QLabel(plan);
    auto* grid = new QGridLayout(plan);
    grid->addWidget(planTitle_, 0, 0, 1, 1 + RestartTimetable::kLists);
    QStringList hourTexts;
    // A list position from 0 to 24 is the value kept in the plan, so each list needs all 25 texts
    // in this order.
    for (int position = 0; position <= 24; ++position)
        hourTexts << RestartTimetable::hourText(position);
    // Days and lists count from 1 in keys and grid cells but from 0 in the arrays: day 2, list 1
    // sits in row 2, column 1 and is hours_[1][0].
    for (int day = 1; day <= RestartTimetable::kDays; ++day) {
        QCheckBox* box = days_[day - 1] = new QCheckBox(plan);
        box->setObjectName(RestartTimetable::dayKey(day));
        grid->addWidget(box, day, 0);
        for (int list = 1; list <= RestartTimetable::kLists; ++list) {
            QComboBox* hours = hours_[day - 1][list - 1] = new QComboBox(plan);
            hours->setObjectName(RestartTimetable::hourKey(day, list));
            hours->addItems(hourTexts);
            grid->addWidget(hours, day, list);
        }
    }
    layout->addWidget(plan);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("Problem"));
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    // Stays hidden until Salveaza() fails; applyLanguage() sets its text without showing it.
    problem_->hide();
    layout->addWidget(problem_);
    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(this);
    save_->setObjectName(QStringLiteral("Salveaza"));
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("Renunta"));
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    save_->setDefault(true);

    // toggled also fires when code changes the tick, so display() sets off the same enabling as a
    // click.
    connect(active_, &QCheckBox::toggled, this, &TRestartApp::Restart_activClick);
    connect(save_, &QPushButton::clicked, this, &TRestartApp::Salveaza);
    connect(cancel_, &QPushButton::clicked, this, &TRestartApp::reject);
    // Must come after the controls are created, since display() touches them.
    StartApp();
}

void TRestartApp::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0419")));
    active_->setText(t.GetTranslation(QStringLiteral("ID0420")));
    lock_->setText(t.GetTranslation(QStringLiteral("ID0421")));
    planTitle_->setText(t.GetTranslation(QStringLiteral("ID0422")));
    delayLabel_->setText(t.GetTranslation(QStringLiteral("ID0772")));
    delay_->setSuffix(QLatin1Char(' ') + t.GetTranslation(QStringLiteral("ID0172")));
    // The day captions have consecutive ids, padded to four digits: day 1 gives 423, hence ID0423.
    for (int day = 1; day <= RestartTimetable::kDays; ++day)
        days_[day - 1]->setText(
            t.GetTranslation(QStringLiteral("ID%1").arg(422 + day, 4, 10, QLatin1Char('0'))));
    save_->setText(t.GetTranslation(QStringLiteral("ID0077")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0078")));
    problem_->setText(t.GetTranslation(QStringLiteral("ID0714")));
}

// Disabled controls are read too, so a plan that is switched off keeps its days and hours.
RestartTimetable TRestartApp::shown() const {
    RestartTimetable plan;
    plan.active = active_->isChecked();
    plan.delay = delay_->value();
    plan.lock = lock_->isChecked();
    for (int day = 0; day < RestartTimetable::kDays; ++day) {
        plan.days[day].ticked = days_[day]->isChecked();
        for (int list = 0; list < RestartTimetable::kLists; ++list)
            plan.days[day].hours[list] = hours_[day][list]->currentIndex();
    }
    return plan;
}

void TRestartApp::display(const RestartTimetable& plan) {
    active_->setChecked(plan.active);
    delay_->setValue(plan.delay);
    lock_->setChecked(plan.lock);
    for (int day = 0; day < RestartTimetable::kDays; ++day) {
        days_[day]->setChecked(plan.days[day].ticked);
        for (int list = 0; list < RestartTimetable::kLists; ++list)
            hours_[day][list]->setCurrentIndex(plan.days[day].hours[list]);
    }
    // Needed because setChecked() sends no signal when the tick is unchanged, as with an inactive
    // plan in a new window, whose controls are still enabled.
    Restart_activClick();
}

void TRestartApp::StartApp() {
    display(RestartTimetable::read(params_));
    problem_->hide();
}

// The delay and the plan can be changed only while the plan is switched on.
void TRestartApp::Restart_activClick() {
    // The session lock does not depend on the plan and stays editable.
    const bool on = active_->isChecked();
    delay_->setEnabled(on);
    for (int day = 0; day < RestartTimetable::kDays; ++day) {
        days_[day]->setEnabled(on);
        for (QComboBox* hours : hours_[day]) hours->setEnabled(on);
    }
}

// The plan is read back from the store before it is applied, so after a failed write the settings
// follow the store and not the controls.
bool TRestartApp::Salveaza() {
    // A delay typed between the steps is stored as the nearest step.
    const bool stored = shown().write(params_);
    // What was stored is in force at once; what was not keeps the window open.
    RestartTimetable::read(params_).applyTo(settings_);
    if (!stored) {
        problem_->show();
        return false;
    }
    problem_->hide();
    accept();
    return true;
}

// Qt brings Esc and the window's close button here too, not just the cancel button, so reloading
// the stored plan at this point covers them all.
void TRestartApp::reject() {
    StartApp();
    QDialog::reject();
}
