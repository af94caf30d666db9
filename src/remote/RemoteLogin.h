#pragma once

#include "remote/ClientiSMS.h"

class UserStore;

// The login check of the remote clients against the program's users: the
// password must match and the user's remote flag be set; the answer carries
// the rights of the user's type. The check itself runs on a worker thread;
// until it has ended (or while the budget of full checks is spent) there is
// no answer yet.
ClientiSMS::CheckLogin remoteLogin(UserStore& users);
