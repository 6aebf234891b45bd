// The GUS library on one emulated card: the library's four port operations,
// forwarded to the card, for every test program that runs the library on it.
//
// The library calls free functions, so the card they reach is bound for the
// life of a BoundCard; with none bound, reads see an empty bus (0xFF) and
// writes go nowhere. A bound card takes a budget of port accesses, so that a
// library stuck polling (a ramp that never ends) fails its test by an
// exception instead of hanging it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Card.h"
#include "CardRig.h"

namespace card_test {

// The library's globals as the program starts with them.
void resetLibraryGlobals();

class BoundCard {
public:
    static constexpr std::size_t kDefaultBudget = 50'000'000;

    explicit BoundCard(card::Card& card, std::size_t budget = kDefaultBudget);
    ~BoundCard();
    BoundCard(const BoundCard&) = delete;
    BoundCard& operator=(const BoundCard&) = delete;

private:
    card::Card* previous_;
    std::size_t previousBudget_;
};

// The rig's card on the library's bus, the library fresh from start-up and
// nothing sent to the card yet.
class CardOnBus : public CardRig {
public:
    explicit CardOnBus(const card::Config& config = virtualCard(), std::size_t budget = BoundCard::kDefaultBudget)
        : CardRig(config), bound_(card(), budget) {
        resetLibraryGlobals();
    }

private:
    BoundCard bound_;
};

// The same card found by DetectGUS and brought to its known state by
// GUSReset, as the diagnostic starts it.
class LibraryRig : public CardOnBus {
public:
    explicit LibraryRig(const card::Config& config = virtualCard());
    uint16_t detectedBase() const { return detectedBase_; }

private:
    uint16_t detectedBase_;
};

}  // namespace card_test
