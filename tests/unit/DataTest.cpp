/*
 * Checks how a TData record turns into text and into an integer, and which fields the DataSet
 * calls change. Small builders make records of one kind, tables pair them with expected results,
 * and a loop converts each one. The locale test changes process-wide state, so it restores the "C"
 * locale before its first assertion.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "runtime/Share.h"

namespace {

TData Int(int32_t v) {
  TData d;
  DataSetInt(d, v);
  return d;
}
TData Str(const TText& s) {
  TData d;
  DataSetStr(d, s);
  return d;
}
TData Real(double v) {
  TData d;
  d.Kind = KindReal;
  d.RealValue = v;
  return d;
}
// Fills all three payloads, so a conversion that reads one for a kind without a usable value would
// show 42, "stale" or 4.2 in the result.
TData OfKind(uint8_t kind) {
  TData d;
  d.Kind = kind;
  d.IntValue = 42;
  d.StrValue = "stale";
  d.RealValue = 4.2;
  return d;
}

struct ToStringCase {
  TData value;
  const char* expected;
};

TEST(DataToString, Table) {
  // Reals keep 15 significant digits: 123456789012345678 rounds to 123456789012346 and three zeros
  // fill the lost places. Large and small values are written out without an exponent.
  const ToStringCase cases[] = {
      {Int(0), "0"},
      {Int(-17), "-17"},
      {Int(std::numeric_limits<int32_t>::min()), "-2147483648"},
      {Int(2147483647), "2147483647"},
      {Str("as is"), "as is"},
      {Real(0.0), "0"},
      {Real(-0.0), "0"},
      {Real(1.5), "1.5"},
      {Real(100), "100"},
      {Real(0.05), "0.05"},
      {Real(-2.25), "-2.25"},
      {Real(1.0 / 3), "0.333333333333333"},
      {Real(2.0 / 3), "0.666666666666667"},
      {Real(789.125), "789.125"},
      {Real(0.1), "0.1"},
      {Real(-0.001), "-0.001"},
      {Real(1e20), "100000000000000000000"},
      {Real(1e15), "1000000000000000"},
      {Real(123456789012345678.0), "123456789012346000"},
      {Real(1e-5), "0.00001"},
      {Real(0.9999999999999996), "1"},
      // Exact ties in the 16th digit go to the even 15th digit.
      {Real(100000000000000.5), "100000000000000"},
      {Real(100000000000001.5), "100000000000002"},
      {OfKind(KindNone), ""},
      {OfKind(KindFallback), ""},
      {OfKind(KindStr | ForwardFlag), ""},
      {OfKind(3), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DataToString(c.value), c.expected) << "kind " << int(c.value.Kind);
}

TEST(DataToString, TextKeepsZeroBytes) {
  // The explicit length is needed: built from the literal alone, the text would stop at the zero
  // byte and hold just "a".
  const TText withZero("a\0b", 3);
  EXPECT_EQ(DataToString(Str(withZero)), withZero);
}

// The test set-up builds the German locale (a comma separator) into the build folder.
TEST(DataToString, IgnoresTheLocale) {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  // Read while the German locale is active; without a comma in force, the result "1.5" would prove
  // nothing.
  const bool comma = std::localeconv()->decimal_point[0] == ',';
  const TText text = DataToString(Real(1.5));
  // Must come before ASSERT_TRUE, which leaves the test on failure and would keep the German
  // locale for later tests.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(comma);
  EXPECT_EQ(text, "1.5");
}

struct ToIntegerCase {
  TData value;
  int32_t expected;
};

TEST(DataToInteger, Table) {
  // Reals round half to even, so 2.5 gives 2 and 3.5 gives 4, then keep 32 bits: 2^63 - 1024 ends
  // in 0xFFFFFC00, which is -1024.
  const ToIntegerCase cases[] = {
      {Int(-5), -5},
      {Str(""), 0},
      {Str("abc"), 0},
      {Str(" 5"), 0},
      {Str("+7"), 7},
      {Str("12abc"), 12},
      {Str("-12x"), -12},
      {Str("-"), 0},
      {Str("+"), 0},
      {Str("4294967297"), 1},  // 2^32 + 1 wraps
      {Str("2147483648"), std::numeric_limits<int32_t>::min()},
      {Str("-2147483648"), std::numeric_limits<int32_t>::min()},
      {Str("007"), 7},
      {Real(2.5), 2},
      {Real(3.5), 4},
      {Real(-2.5), -2},
      {Real(-0.5), 0},
      {Real(1.4999), 1},
      {Real(4294967296.0 + 3), 3},  // the low 32 bits
      {Real(2147483648.0), std::numeric_limits<int32_t>::min()},
      // The whole 64-bit range counts, up to its very ends; beyond it, 0.
      {Real(9.2e18), -1650982912},
      {Real(0x1p63 - 1024), -1024},
      {Real(-0x1p63 + 2048), 2048},
      {Real(-0x1p63), 0},
      {Real(0x1p63), 0},
      {Real(-1e300), 0},
      {OfKind(KindNone), 0},
      {OfKind(KindFallback), 0},
      {OfKind(KindInt | ForwardFlag), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DataToInteger(c.value), c.expected) << "text '" << c.value.StrValue << "'";
}

TEST(DataSet, SettersOverwriteWhatTheyNameOnly) {
  TEventLink link;
  TData other;
  TData d = Str("12 old");
  // Gives DataSetInt a chain to cut; a Next left over would make the new value drag the old chain
  // along.
  d.Next = &other;
  DataSetInt(d, 7);
  EXPECT_EQ(DataToString(d), "7");
  EXPECT_EQ(DataToInteger(d), 7);
  EXPECT_EQ(d.Next, nullptr);

  DataSetForward(d, &link, "fwd");
  EXPECT_EQ(d.Kind, KindStr | ForwardFlag);
  EXPECT_EQ(d.ForwardLink, &link);
  EXPECT_EQ(d.StrValue, "fwd");

  DataSetNull(d);
  EXPECT_EQ(d.Kind, KindNone);
  EXPECT_EQ(d.ForwardLink, nullptr);
  EXPECT_EQ(d.IntValue, 7);  // stale payloads stay; only Kind says what counts
}

}  // namespace
