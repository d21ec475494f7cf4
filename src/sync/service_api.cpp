#include "sync/service_api.h"

#include "core/settings.h"
#include "store/account_store.h"

#include <cctype>
#include <limits>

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

int64_t readNumberText(const std::string& body) {
    size_t i = 0;
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i])))
        ++i;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
        negative = body[i++] == '-';
    int64_t value = 0;
    for (; i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])); ++i) {
        if (value > (std::numeric_limits<int64_t>::max() - 9) / 10)
            break;
        value = value * 10 + (body[i] - '0');
    }
    return negative ? -value : value;
}
