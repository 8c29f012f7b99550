/*
 * Keeps running totals of elements and bytes for one value and throws before either would pass its
 * limit.
 */
#include "bridge/js/ValueBudget.h"

#include "bridge/js/ValueRefused.h"

namespace vivo::js {

void ValueBudget::spend(uint64_t elements, uint64_t bytes) {
    // Compared before adding: a script's lengths reach 2^53.
    if (elements > limits_.elements - elements_) {
        throw ValueRefused(kTooLarge, what_ + " too large: more than " +
                                          std::to_string(limits_.elements) + " elements");
    }
    if (bytes > limits_.bytes - bytes_) {
        throw ValueRefused(kTooLarge, what_ + " too large: more than " +
                                          std::to_string(limits_.bytes) + " bytes");
    }
    // Both checks have passed, so neither total exceeds its limit and the subtractions above
    // cannot wrap.
    elements_ += elements;
    bytes_ += bytes;
}

} // namespace vivo::js
