/*
 * Rethrows a stored exception to sort it by type; ApiFailure must be caught before std::exception,
 * which is its base.
 */
#include "api_failure.h"

namespace kestalunid {

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiFailure &failure) {
        return failure.message();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

} // namespace kestalunid
