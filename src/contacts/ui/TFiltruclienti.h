#pragma once

#include <QDialog>
#include <QList>

#include "contacts/ContactFilter.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Translator;

// The contact filter: one text and one match mode per column. Each time it
// is shown every box is empty and every mode is "Conţine".
class TFiltruclienti : public QDialog {
    Q_OBJECT
public:
    explicit TFiltruclienti(QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    QList<FilterBox> boxes() const;
    QLineEdit* text(int column) const { return texts_[column]; }
    QComboBox* mode(int column) const { return modes_[column]; }
    QPushButton* filterButton() const { return filter_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QList<QGroupBox*> groups_;
    QList<QLineEdit*> texts_;
    QList<QComboBox*> modes_;
    QPushButton* filter_;
    QPushButton* cancel_;
};
