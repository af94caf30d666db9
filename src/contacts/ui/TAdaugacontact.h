#pragma once

#include <QDialog>
#include <QList>

#include "contacts/Contact.h"

class QLabel;
class QLineEdit;
class QPushButton;
class Translator;

// "Adaugă contact nou": seven boxes for the fields of a new contact. The
// dialog only answers Salvează (accepted) or Renunţă; the caller saves or
// cancels the row. Enter in any box, or anywhere in the dialog, is Salvează.
class TAdaugacontact : public QDialog {
    Q_OBJECT
public:
    explicit TAdaugacontact(QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    // Empties the boxes and puts the focus in the phone box.
    void clear();
    Contact contact() const;
    QLineEdit* box(int column) const { return boxes_[column]; }
    QPushButton* saveButton() const { return save_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QList<QLabel*> labels_;
    QList<QLineEdit*> boxes_;
    QPushButton* save_;
    QPushButton* cancel_;
};
