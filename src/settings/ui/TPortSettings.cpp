/*
 * Shows a PortParams as a form of lists and check boxes and builds one back from them. The
 * constructor creates the controls without most of their words; applyLanguage() fills these in and
 * can run again when the language changes. setParams() loads the form and params() reads it, and
 * nothing here stores the result. A list's position is itself the value exchanged, so the order of
 * the items is part of the data.
 */
#include "settings/ui/TPortSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "i18n/Translator.h"

namespace {

// Choices whose words are interface texts, in the order of their stored index.
const char* const kParity[] = {"ID0725", "ID0726", "ID0727", "ID0728", "ID0729"};
// Shared by both lists: DTR takes the first three entries and RTS all four, so an entry put in
// front would shift both.
const char* const kControl[] = {"ID0730", "ID0731", "ID0732", "ID0733"};  // DTR has three
// Same order as the flags array in setParams() and the indexes in params(); the three must change
// together.
const char* const kFlags[] = {"ID0734", "ID0735", "ID0736", "ID0737", "ID0738", "ID0739"};

// The box has no parent here; adding it to the form's layout gives it one, which then deletes it.
QComboBox* choices(const QString& name, const QStringList& items) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

}  // namespace

TPortSettings::TPortSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PortSettings"));
    auto* form = new QFormLayout(this);
    const auto row = [&](const char* id, QWidget* w) {
        auto* label = new QLabel;
        labels_.append({label, id});
        form->addRow(label, w);
    };
    port_ = new QSpinBox;
    port_->setObjectName(QStringLiteral("Port"));
    port_->setRange(0, 9999);
    row("ID0717", port_);
    QStringList rates;
    // Position i must stay baudIndex i, so an index whose rate is 0 still gets an item, left
    // blank.
    for (int i = 0; i < 16; ++i) {
        PortParams p;
        p.baudIndex = i;
        rates << (p.baudRate() ? QString::number(p.baudRate()) : QString());
    }
    baud_ = choices(QStringLiteral("Baud"), rates);
    row("ID0718", baud_);
    // The index counts from "4", so 8 data bits are held as index 4.
    dataBits_ = choices(QStringLiteral("DataBits"),
                        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                         QStringLiteral("7"), QStringLiteral("8")});
    row("ID0719", dataBits_);
    // Five blank items hold the places, so an index can be set before applyLanguage() brings the
    // words.
    parity_ = choices(QStringLiteral("Parity"), QStringList(5));
    row("ID0720", parity_);
    stopBits_ = choices(QStringLiteral("StopBits"),
                        {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    row("ID0721", stopBits_);
    dtr_ = choices(QStringLiteral("DTR"), QStringList(3));
    row("ID0722", dtr_);
    rts_ = choices(QStringLiteral("RTS"), QStringList(4));
    row("ID0723", rts_);
    for (int i = 0; i < 6; ++i) {
        auto* flag = new QCheckBox;
        flag->setObjectName(QStringLiteral("Flag%1").arg(i + 1));
        flags_ << flag;
        form->addRow(flag);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons_ = {buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel)};
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// An index outside its list leaves that list with nothing chosen, and params() would then read -1
// from it; a port above 9999 is cut to 9999.
void TPortSettings::setParams(const PortParams& p) {
    port_->setValue(p.port);
    baud_->setCurrentIndex(p.baudIndex);
    dataBits_->setCurrentIndex(p.dataBitsIndex);
    parity_->setCurrentIndex(p.parity);
    stopBits_->setCurrentIndex(p.stopBits);
    dtr_->setCurrentIndex(p.dtr);
    rts_->setCurrentIndex(p.rts);
    const bool flags[] = {p.dsrSensitivity,   p.ctsOutFlow, p.dsrOutFlow,
                          p.txContinueOnXoff, p.xonXoffIn,  p.xonXoffOut};
    for (int i = 0; i < 6; ++i) flags_[i]->setChecked(flags[i]);
}

PortParams TPortSettings::params() const {
    PortParams p;
    p.port = port_->value();
    p.baudIndex = baud_->currentIndex();
    p.dataBitsIndex = dataBits_->currentIndex();
    p.parity = parity_->currentIndex();
    p.stopBits = stopBits_->currentIndex();
    p.dtr = dtr_->currentIndex();
    p.rts = rts_->currentIndex();
    p.dsrSensitivity = flags_[0]->isChecked();
    p.ctsOutFlow = flags_[1]->isChecked();
    p.dsrOutFlow = flags_[2]->isChecked();
    p.txContinueOnXoff = flags_[3]->isChecked();
    p.xonXoffIn = flags_[4]->isChecked();
    p.xonXoffOut = flags_[5]->isChecked();
    return p;
}

void TPortSettings::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0716")));
    for (const auto& [label, id] : labels_) label->setText(t.GetTranslation(QLatin1String(id)));
    // The rate the port's driver is told by hand has no number of its own.
    baud_->setItemText(0, t.GetTranslation(QStringLiteral("ID0724")));
    // setItemText() changes the words only, so the item chosen stays chosen.
    for (int i = 0; i < 5; ++i)
        parity_->setItemText(i, t.GetTranslation(QLatin1String(kParity[i])));
    for (int i = 0; i < 3; ++i) dtr_->setItemText(i, t.GetTranslation(QLatin1String(kControl[i])));
    for (int i = 0; i < 4; ++i) rts_->setItemText(i, t.GetTranslation(QLatin1String(kControl[i])));
    for (int i = 0; i < 6; ++i) flags_[i]->setText(t.GetTranslation(QLatin1String(kFlags[i])));
    buttons_[0]->setText(t.GetTranslation(QStringLiteral("ID0077")));
    buttons_[1]->setText(t.GetTranslation(QStringLiteral("ID0078")));
}
