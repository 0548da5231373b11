/*
 * Checks CReedSolomon, an erasure code over k data symbols and m parity symbols. Parity is built
 * by adding data symbols one at a time in any order, and Reconstruct must rebuild every data
 * symbol from any k of the k + m, and must report failure when fewer remain. A second test pins
 * three things: codes with the same k share their parity rows, each parity byte for a lone 1
 * equals a CauchyEntry value, and k and m are limited in range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "media/fec/ReedSolomon.h"

namespace {

struct Code {
    int k;
    int m;
};

class ReedSolomonTest : public testing::TestWithParam<Code> {};

// k data symbols plus the m parity symbols computed one data symbol at a time.
std::vector<std::vector<BYTE>> Encode(const CReedSolomon& code, std::mt19937& rng, int length)
{
    // Parity buffers start zeroed because AddToParity accumulates into them; the single-byte test
    // below shows a lone 1 turning zero parity into the coefficient itself.
    std::vector<std::vector<BYTE>> symbols(code.K() + code.M(), std::vector<BYTE>(length, 0));
    std::vector<BYTE*> parity;
    for (int r = 0; r < code.M(); ++r)
        parity.push_back(symbols[code.K() + r].data());
    std::vector<int> order(code.K());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);  // order of arrival does not matter
    for (int j : order) {
        for (BYTE& b : symbols[j])
            b = static_cast<BYTE>(rng());
        code.AddToParity(j, symbols[j].data(), length, parity.data());
    }
    return symbols;
}

}  // namespace

TEST_P(ReedSolomonTest, AnyMErasuresAreRebuiltAndOneMoreIsNot)
{
    const Code c = GetParam();
    CReedSolomon code(c.k, c.m);
    ASSERT_TRUE(code.Valid());
    // The seed depends on the code, so each instantiation sees a fixed but different random
    // stream.
    std::mt19937 rng(c.k * 100 + c.m);
    for (int trial = 0; trial < 20; ++trial) {
        // Odd trials use a full 512-byte block, and even trials take 1 to 600 bytes to cover other
        // lengths.
        const int length = trial % 2 ? 512 : 1 + static_cast<int>(rng() % 600);
        auto original = Encode(code, rng, length);
        std::vector<int> order(c.k + c.m);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);

        auto damaged = original;
        // Sized for the largest code, 32 + 32 = 64 symbols.
        bool present[64];
        std::fill(std::begin(present), std::end(present), true);
        // The first m entries of a shuffled order are erased, so data and parity are lost alike.
        // The 0xEE fill ensures the checked bytes come from Reconstruct and not from what was left
        // in the buffers.
        for (int i = 0; i < c.m; ++i) {
            present[order[i]] = false;
            std::fill(damaged[order[i]].begin(), damaged[order[i]].end(), 0xEE);
        }
        std::vector<BYTE*> pointers;
        for (auto& s : damaged)
            pointers.push_back(s.data());
        ASSERT_TRUE(code.Reconstruct(pointers.data(), present, length));
        // Only the data symbols are compared.
        for (int j = 0; j < c.k; ++j)
            ASSERT_EQ(damaged[j], original[j]) << "trial " << trial << " symbol " << j;

        // The buffers are whole again, but marking one more symbol absent leaves only k - 1, which
        // must be refused.
        present[order[c.m]] = false;
        EXPECT_FALSE(code.Reconstruct(pointers.data(), present, length));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, ReedSolomonTest,
                         testing::Values(Code{1, 1}, Code{12, 3}, Code{5, 9}, Code{32, 1}, Code{32, 32}),
                         [](const testing::TestParamInfo<Code>& info) {
                             // Names each instance after its code, such as k12m3.
                             return "k" + std::to_string(info.param.k) + "m" + std::to_string(info.param.m);
                         });

TEST(ReedSolomon, EveryCodeTakesItsRowsFromTheOneMatrix)
{
    // The parity of a small code is the first rows of a larger code over the same data.
    std::mt19937 rng(7);
    // Twelve 64-byte data symbols, fed to both codes.
    std::vector<std::vector<BYTE>> data(12, std::vector<BYTE>(64));
    for (auto& d : data)
        for (BYTE& b : d)
            b = static_cast<BYTE>(rng());
    CReedSolomon small(12, 3), large(12, 32);
    std::vector<std::vector<BYTE>> ps(3, std::vector<BYTE>(64, 0)), pl(32, std::vector<BYTE>(64, 0));
    std::vector<BYTE*> ptrS, ptrL;
    for (auto& p : ps)
        ptrS.push_back(p.data());
    for (auto& p : pl)
        ptrL.push_back(p.data());
    for (int j = 0; j < 12; ++j) {
        small.AddToParity(j, data[j].data(), 64, ptrS.data());
        large.AddToParity(j, data[j].data(), 64, ptrL.data());
    }
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(ps[r], pl[r]);

    // A lone data byte 1 in column j gives parity byte C(r, j) in row r.
    std::vector<BYTE> one(1, 1), zero(1, 0);
    CReedSolomon code(4, 2);
    for (int j = 0; j < 4; ++j) {
        BYTE p0 = 0, p1 = 0;
        BYTE* parity[2] = {&p0, &p1};
        code.AddToParity(j, one.data(), 1, parity);
        // In GF(256), byte 1 is the multiplicative identity, so the added term is just the
        // coefficient for row r and column j.
        EXPECT_EQ(p0, CReedSolomon::CauchyEntry(0, j));
        EXPECT_EQ(p1, CReedSolomon::CauchyEntry(1, j));
    }
    // A k of 0, and a k or m of 33, are refused.
    EXPECT_FALSE(CReedSolomon(0, 3).Valid());
    EXPECT_FALSE(CReedSolomon(33, 3).Valid());
    EXPECT_FALSE(CReedSolomon(3, 33).Valid());
}
