#include "lib/app_scheme.h"

namespace vemora {

// Stand-in until the image cache lands.
platform::SchemeHandler app_scheme_handler() {
  return [](platform::SchemeRequest, platform::SchemeResponder respond) {
    platform::SchemeResponse response;
    response.status = 404;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}};
    respond(std::move(response));
  };
}

}  // namespace vemora
