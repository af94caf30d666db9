/*
 * Keeps claims in the "Messages" rows and marks in "SendsInFlight", each changed by short SQL
 * statements. A loop selects a row, takes it and marks it in flight; the outcome then removes the
 * mark, stands it down or leaves it waiting for a resend. Active says that a try is under way,
 * Resent that the one resend is used up or due, and recover() decides from these two alone. No
 * transaction is opened here, so callers must group the steps that belong together. With a
 * workstation name set, claims and new marks carry it as well.
 */
#include "store/SendClaims.h"

#include <QSqlQuery>
#include <QVariantList>

#include "store/MessageStore.h"
#include "store/Schema.h"

SendClaims::SendClaims(MessageStore& store, const TextSource& texts)
    : store_(store), texts_(texts) {}

// "SendsInFlight" is one of the tables every opening of the main database makes
// sure of, so no statement here needs to create it first.
int SendClaims::exec(const QString& sql, const QVariantList& params) {
    // The -1 keeps a failed statement apart from one that matched no row; callers treat the two
    // differently.
    QSqlQuery q(store_.db());
    q.prepare(sql);
    for (const QVariant& p : params) q.addBindValue(p);
    return q.exec() ? q.numRowsAffected() : -1;
}

// Least-tried first; among rows tried as often, the oldest.
QString SendClaims::selection() const {
    // Written as the waiting rows' index is, so that the index is used.
    return shared() ? QStringLiteral(
                          "WHERE %1 AND (C12 = 0 OR (C12 = ? AND Claimant = ?)) "
                          "ORDER BY C9 ASC, CNP ASC LIMIT 1")
                          .arg(schema::waitingCondition())
                    : schema::nextToSend();
}

// The order must match the question marks in selection(): modem first, then workstation.
QVariantList SendClaims::selectionParams(int modem) const {
    QVariantList params{modem};
    if (shared()) params << workstation_;
    return params;
}

// The WHERE clause tests the claim again at the moment of writing. If loops 1 and 2 both selected
// a row with C12 = 0 and loop 1 writes first, loop 2 finds C12 = 1, changes no row and gets
// TakenElsewhere. The same answer comes back when the row has left the queue meanwhile.
SendClaims::Take SendClaims::take(const QString& cnp, int modem) {
    QString sql = shared() ? QStringLiteral("UPDATE Messages SET C12 = ?, Claimant = ? ")
                           : QStringLiteral("UPDATE Messages SET C12 = ? ");
    sql += QStringLiteral("WHERE CNP = ? AND (C7n = ? OR C7n = ?) AND ");
    sql += shared() ? QStringLiteral("(C12 = 0 OR (C12 = ? AND Claimant = ?))")
                    : QStringLiteral("(C12 = 0 OR C12 = ?)");
    // Bound in the order of the text: the SET values, the key, the two states, then the claim
    // test.
    QVariantList params{modem};
    if (shared()) params << workstation_;
    params << cnp << state::SmsQueued << state::MailQueued << modem;
    if (shared()) params << workstation_;
    const int changed = exec(sql, params);
    if (changed < 0) return Take::Failed;
    return changed == 1 ? Take::Taken : Take::TakenElsewhere;
}

// Only queued rows are touched, so a finished row keeps the number in C12. Finding nothing to
// release is a success.
bool SendClaims::release(int modem) {
    QString sql = QStringLiteral("UPDATE Messages SET C12 = 0 WHERE (C7n = ? OR C7n = ?) AND ");
    QVariantList params{state::SmsQueued, state::MailQueued};
    if (modem == 0) {
        sql += QStringLiteral("C12 <> 0");
    } else {
        sql += QStringLiteral("C12 = ?");
        params << modem;
    }
    // Another workstation's claims are its own to release.
    if (shared()) {
        sql += QStringLiteral(" AND Claimant = ?");
        params << workstation_;
    }
    return exec(sql, params) >= 0;
}

bool SendClaims::markInFlight(const QString& cnp, int modem) {
    // A row sent again after a crash keeps its count of resends.
    if (shared()) {
        const int updated = exec(QStringLiteral("UPDATE SendsInFlight SET Active = 1, C12 = ?, "
                                                "Workstation = ? WHERE CNP = ?"),
                                 {modem, workstation_, cnp});
        // Zero means there is no mark yet and one is inserted; -1 means failure and must not lead
        // to an insert.
        if (updated != 0) return updated > 0;
        return exec(QStringLiteral("INSERT INTO SendsInFlight (CNP, C12, Active, Resent, "
                                   "Workstation) VALUES (?, ?, 1, 0, ?)"),
                    {cnp, modem, workstation_}) > 0;
    }
    const int updated = exec(
        QStringLiteral("UPDATE SendsInFlight SET Active = 1, C12 = ? WHERE CNP = ?"), {modem, cnp});
    if (updated != 0) return updated > 0;
    return exec(QStringLiteral("INSERT INTO SendsInFlight (CNP, C12, Active, Resent) "
                               "VALUES (?, ?, 1, 0)"),
                {cnp, modem}) > 0;
}

// True also when the row had no mark.
bool SendClaims::unmark(const QString& cnp) {
    QSqlQuery q(store_.db());
    q.prepare(QStringLiteral("DELETE FROM SendsInFlight WHERE CNP = ?"));
    q.addBindValue(cnp);
    return q.exec();
}

// The delete removes a mark without a resend; the update then finds only one that has had it and
// makes it inactive.
bool SendClaims::standDown(const QString& cnp) {
    return exec(QStringLiteral("DELETE FROM SendsInFlight WHERE CNP = ? AND Resent = 0"), {cnp}) >=
               0 &&
           exec(QStringLiteral("UPDATE SendsInFlight SET Active = 0 WHERE CNP = ?"), {cnp}) >= 0;
}

// A row without a mark gets one here, so that the resend is counted in any case.
bool SendClaims::awaitResend(const QString& cnp) {
    const int updated = exec(
        QStringLiteral("UPDATE SendsInFlight SET Active = 0, Resent = 1 WHERE CNP = ?"), {cnp});
    if (updated != 0) return updated > 0;
    if (shared())
        return exec(QStringLiteral("INSERT INTO SendsInFlight (CNP, C12, Active, Resent, "
                                   "Workstation) VALUES (?, 0, 0, 1, ?)"),
                    {cnp, workstation_}) > 0;
    return exec(QStringLiteral("INSERT INTO SendsInFlight (CNP, C12, Active, Resent) "
                               "VALUES (?, 0, 0, 1)"),
                {cnp}) > 0;
}

// A missing mark and a failed query both read as false.
bool SendClaims::wasResent(const QString& cnp) const {
    QSqlQuery q(store_.db());
    q.prepare(QStringLiteral("SELECT Resent FROM SendsInFlight WHERE CNP = ?"));
    q.addBindValue(cnp);
    return q.exec() && q.next() && q.value(0).toInt() == 1;
}

bool SendClaims::isInFlight(const QString& cnp) const {
    QSqlQuery q(store_.db());
    q.prepare(QStringLiteral("SELECT Active FROM SendsInFlight WHERE CNP = ?"));
    q.addBindValue(cnp);
    return q.exec() && q.next() && q.value(0).toInt() == 1;
}

// A row that crashes twice goes through both branches: the first start finds Resent = 0, sets it
// to 1 and leaves the row queued; markInFlight() then sets Active again but keeps Resent, so the
// second start finds 1 and fails the row.
SendClaims::Recovery SendClaims::recover() {
    Recovery r;
    QSqlQuery q(store_.db());
    q.setForwardOnly(true);
    struct Mark {
        QString cnp;
        bool active;
        int resent;
    };
    // The marks are read in full and the query finished first, because the loop below changes the
    // same table.
    QList<Mark> marks;
    // The marks of another workstation are of rows it may be sending right now.
    if (shared()) {
        q.prepare(
            QStringLiteral("SELECT CNP, Active, Resent FROM SendsInFlight WHERE "
                           "Workstation = ? OR Workstation IS NULL"));
        q.addBindValue(workstation_);
    } else {
        q.prepare(QStringLiteral("SELECT CNP, Active, Resent FROM SendsInFlight"));
    }
    if (q.exec())
        while (q.next())
            marks.append({q.value(0).toString(), q.value(1).toInt() == 1, q.value(2).toInt()});
    q.finish();
    for (const Mark& m : marks) {
        std::optional<MessageRow> row = store_.find(m.cnp);
        const bool queued = row && (row->c7n == state::SmsQueued || row->c7n == state::MailQueued);
        // A mark whose row was finished or removed by other means has no use.
        if (!queued) {
            unmark(m.cnp);
            continue;
        }
        if (!m.active) continue;  // waiting for its one resend
        if (m.resent == 0) {
            row->c5 = texts_.text(QStringLiteral("ID0504"));
            row->c12 = 0;
            // Counted only when both the row and its mark were written.
            if (store_.post(*row) &&
                exec(QStringLiteral("UPDATE SendsInFlight SET Active = 0, Resent = 1 "
                                    "WHERE CNP = ?"),
                     {m.cnp}) > 0)
                ++r.resent;
            continue;
        }
        const bool mail = row->c7n == state::MailQueued;
        row->c7n = mail ? state::MailFailed : state::SmsFailed;
        // Must follow the change of c7n, since the text is chosen by the new state.
        row->c7 = texts_.text(state::textId(row->c7n));
        row->c5 = texts_.text(QStringLiteral("ID0505"));
        row->c12 = 0;
        if (store_.post(*row) && unmark(m.cnp)) ++r.withheld;
    }
    // Also frees claimed rows that never got a mark, which the loop above does not see.
    release();
    return r;
}
