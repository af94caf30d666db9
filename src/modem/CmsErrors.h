#pragma once

#include <QString>

class MessageTexts;

// The identifier of the interface text for a "+CMS ERROR" code given as
// decimal text, exactly as the modem wrote it: "ID0338" (unknown error) for
// any code without a text of its own.
QString cmsErrorTextId(const QString& ix);

// The interface text for a "+CMS ERROR" code.
QString GetSMSError(const QString& ix, const MessageTexts& texts);
