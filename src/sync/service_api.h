#pragma once

#include "core/work_progress.h"

#include <cstdint>
#include <string>

// "token=<stored token>&idd=<iddinamico>", read fresh for every request.
std::string authQuery();

// serviceBaseUrl + "api.php?accion=" + action + params + "&" + authQuery(). params is empty or
// starts with "&".
std::string apiUrl(const std::string& action, const std::string& params = {});
// apiUrl with "&id=<id>".
std::string apiUrlWithId(const std::string& action, int64_t id);
// The 40 x 40 picture of an item; carries no token.
std::string itemPictureUrl(int32_t itemId);

// What a streamed answer of the service brings, by its action: the large ones are shown as
// they arrive; the others (the notifications) are told by what they hold.
AnswerTopic answerTopicOf(const std::string& url);

// A body read like C's atol: leading blanks, a sign, digits up to the first other character.
int64_t readNumberText(const std::string& body);
