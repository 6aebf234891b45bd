// The GUS library's four port operations, forwarded to one emulated card.
//
// The library calls free functions, so the card they reach is bound for the
// life of a BoundCard; with none bound, reads see an empty bus (0xFF) and
// writes go nowhere.
#pragma once

#include <cstdint>

#include "Card.h"
#include "CardRig.h"

namespace cardtest {

class BoundCard {
public:
    explicit BoundCard(card::Card& card);
    ~BoundCard();
    BoundCard(const BoundCard&) = delete;
    BoundCard& operator=(const BoundCard&) = delete;

private:
    card::Card* previous_;
};

// A card found by DetectGUS and brought to its known state by GUSReset, as
// the diagnostic starts it.
class LibraryRig : public CardRig {
public:
    explicit LibraryRig(const card::Config& config = virtualCard());
    uint16_t detectedBase() const { return detectedBase_; }

private:
    BoundCard bound_;
    uint16_t detectedBase_;
};

}  // namespace cardtest
