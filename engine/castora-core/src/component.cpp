#include "castora_core/component.h"

#include "base/log.h"

namespace castora_core {
namespace {

constexpr base::Logger logger{"castora::component"};

} // namespace

Component::Component(SessionWeak session, std::string_view name) : session_(std::move(session)), name_(name) {
    logger.debug("new {}", name_);
}

Component::~Component() {
    logger.debug("drop {}", name_);
}

} // namespace castora_core
