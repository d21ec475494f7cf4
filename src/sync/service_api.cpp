/*
 * Builds the addresses of the service's requests and sorts or reads what comes back. An api.php
 * address ends with the stored token and idd, read again at each call, so it must be built after a
 * token change and where the store may be read. Picture addresses skip that step.
 */
#include "sync/service_api.h"

#include "core/number_text.h"
#include "core/settings.h"
#include "store/account_store.h"

std::string authQuery() {
    // The token is sent as stored: the service expects its "+", "/" and "=" unescaped.
    return "token=" + readToken() + "&idd=" + std::to_string(readIddinamico());
}

std::string apiUrl(const std::string& action, const std::string& params) {
    return settings().serviceBaseUrl + "api.php?accion=" + action + params + "&" + authQuery();
}

std::string apiUrlWithId(const std::string& action, int64_t id) {
    return apiUrl(action, "&id=" + std::to_string(id));
}

std::string itemPictureUrl(int32_t itemId) {
    return settings().serviceBaseUrl + "imagenBMP.php?i=" + std::to_string(itemId) + "&s=40";
}

AnswerTopic answerTopicOf(const std::string& url) {
    const size_t at = url.find("?accion=");
    if (at == std::string::npos)
        return AnswerTopic::None;
    // Eight is the length of "?accion=". From "api.php?accion=getall&token=..." this cuts
    // "getall"; with no "&" after the action, the count runs past the end and substr stops at the
    // end of the text.
    const size_t from = at + 8;
    const std::string action = url.substr(from, url.find('&', from) - from);
    if (action == "getall")
        return AnswerTopic::Catalogue;
    if (action == "gettipocobroid")
        return AnswerTopic::PriceLists;
    if (action == "getclientes")
        return AnswerTopic::Clients;
    if (action == "getcotizaciones")
        return AnswerTopic::Quotations;
    return AnswerTopic::None;
}

int64_t readNumberText(const std::string& body) {
    return readLeadingInteger(body);
}
