/*
 * Gives callers typed access to counting parameters that are stored under numeric ids. A getter
 * hands readParameter a parameter id and the wanted C++ type; the matching setter hands the same
 * id to writeParameter and returns its unsigned short result, not the value. For repeated items,
 * such as categories, indexedId first turns the caller's index into an id. The class adds no data
 * members of its own. A setter takes the type from its argument alone, so the getter and setter of
 * one parameter have to change type together.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"
#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/UtpCountingMessages.h"

namespace zent::configuration {

// Group 0x0A00 "counting": where the sensor sits, the door-area geometry and the counting algorithm.
class CountingGroup : public ParameterGroup {
public:
  // Values of "counting".
  enum class Counting : unsigned short { Off = 0, On = 1 };
  // Values of "countingalgorithm", 0 or 1.
  enum class CountAlgorithm : unsigned short {};
  // Values of "countingdatapushoption", 0 to 3.
  enum class PushOptionType : unsigned char {};
  // Values of "classifiermode", 0 to 255.
  enum class ClassifierMode : unsigned char {};
  using CategoryType = zent::utp::TypedEnum<zent::utp::__category_type, unsigned char>;

  CountingGroup();

  // The template argument is spelled out because a return type plays no part in deduction; the
  // setter needs none, as its argument is already a short. Both positions are signed and can lie
  // on either side of zero.
  short getXPosition() const { return readParameter<short>(*this, 0x0000); }
  unsigned short setXPosition(short value) { return writeParameter(*this, 0x0000, value); }
  short getYPosition() const { return readParameter<short>(*this, 0x0001); }
  unsigned short setYPosition(short value) { return writeParameter(*this, 0x0001, value); }
  // Unsigned, unlike the two positions above: an int of -1 passed to the setter would arrive as
  // 65535.
  unsigned short getMountingHeight() const { return readParameter<unsigned short>(*this, 0x0002); }
  unsigned short setMountingHeight(unsigned short value) { return writeParameter(*this, 0x0002, value); }
  // Reads as a two-byte enum, not as a bool like the enable switches further down. A scoped enum
  // does not convert to bool by itself, so callers compare with Counting::On.
  Counting getCounting() const { return readParameter<Counting>(*this, 0x0003); }
  unsigned short setCounting(Counting value) { return writeParameter(*this, 0x0003, value); }
  unsigned short getMasterSensor() const { return readParameter<unsigned short>(*this, 0x0004); }
  unsigned short setMasterSensor(unsigned short value) { return writeParameter(*this, 0x0004, value); }
  // CountAlgorithm has no enumerators, so a caller builds a value from a number, as in
  // CountAlgorithm{1}. The type itself also accepts numbers beyond 0 and 1.
  CountAlgorithm getCountingAlgorithm() const { return readParameter<CountAlgorithm>(*this, 0x0005); }
  unsigned short setCountingAlgorithm(CountAlgorithm value) { return writeParameter(*this, 0x0005, value); }
  unsigned short getFramesAfterDoorClosing() const { return readParameter<unsigned short>(*this, 0x0006); }
  unsigned short setFramesAfterDoorClosing(unsigned short value) {
    return writeParameter(*this, 0x0006, value);
  }
  // The bool parameter reduces a nonzero number to true before writeParameter sees it, so passing
  // 5 has the same effect as passing 1.
  bool getCounterOverrunEnable() const { return readParameter<bool>(*this, 0x0007); }
  unsigned short setCounterOverrunEnable(bool value) { return writeParameter(*this, 0x0007, value); }
  // Ids jump from 0x0007 to 0x0100 here: the high byte starts a new block, and this class uses
  // none of the numbers in between.
  unsigned short getXDistanceToWallLeft() const { return readParameter<unsigned short>(*this, 0x0100); }
  unsigned short setXDistanceToWallLeft(unsigned short value) { return writeParameter(*this, 0x0100, value); }
  unsigned short getXDistanceToWallRight() const { return readParameter<unsigned short>(*this, 0x0101); }
  unsigned short setXDistanceToWallRight(unsigned short value) {
    return writeParameter(*this, 0x0101, value);
  }
  // Curtains differ only by id: from 0x0102 with a step of 1, the second one is 0x0103. The next
  // id, 0x0104, is the minimum object height, so the run has room for two curtains and a further
  // step would reach an unrelated parameter.
  short getYCountCurtain(unsigned char curtain) const {
    return readParameter<short>(*this, indexedId(0x0102, 1, curtain));
  }
  // Base and step have to stay equal to those of the getter, or the same index would mean
  // different curtains when reading and writing.
  unsigned short setYCountCurtain(unsigned char curtain, short value) {
    return writeParameter(*this, indexedId(0x0102, 1, curtain), value);
  }
  unsigned short getMinObjectHeight() const { return readParameter<unsigned short>(*this, 0x0104); }
  unsigned short setMinObjectHeight(unsigned short value) { return writeParameter(*this, 0x0104, value); }
  // This getter and setThresholdChildAdult address the same parameter, 0x0105; a search for one
  // spelling alone misses the other method.
  unsigned short getThresholdCildAdult() const { return readParameter<unsigned short>(*this, 0x0105); }
  unsigned short setThresholdChildAdult(unsigned short value) { return writeParameter(*this, 0x0105, value); }
  unsigned short getZMinDetection() const { return readParameter<unsigned short>(*this, 0x0106); }
  unsigned short setZMinDetection(unsigned short value) { return writeParameter(*this, 0x0106, value); }
  unsigned short getDoorToSensorDistance() const { return readParameter<unsigned short>(*this, 0x0107); }
  unsigned short setDoorToSensorDistance(unsigned short value) {
    return writeParameter(*this, 0x0107, value);
  }
  unsigned short getPeoplePathLength() const { return readParameter<unsigned short>(*this, 0x0108); }
  unsigned short setPeoplePathLength(unsigned short value) { return writeParameter(*this, 0x0108, value); }
  // Signed, since a difference can fall below zero, while the path length before it is unsigned.
  short getBoardingPeoplePathDifference() const { return readParameter<short>(*this, 0x0109); }
  unsigned short setBoardingPeoplePathDifference(short value) { return writeParameter(*this, 0x0109, value); }
  bool getCountSmallChildren() const { return readParameter<bool>(*this, 0x010A); }
  unsigned short setCountSmallChildren(bool value) { return writeParameter(*this, 0x010A, value); }
  unsigned short getMedianFilter() const { return readParameter<unsigned short>(*this, 0x010B); }
  unsigned short setMedianFilter(unsigned short value) { return writeParameter(*this, 0x010B, value); }
  unsigned short getAverageFilter() const { return readParameter<unsigned short>(*this, 0x010C); }
  unsigned short setAverageFilter(unsigned short value) { return writeParameter(*this, 0x010C, value); }
  unsigned short getMaxDistFeatureFusion() const { return readParameter<unsigned short>(*this, 0x010D); }
  unsigned short setMaxDistFeatureFusion(unsigned short value) {
    return writeParameter(*this, 0x010D, value);
  }
  unsigned short getSideWallLeft() const { return readParameter<unsigned short>(*this, 0x010E); }
  unsigned short setSideWallLeft(unsigned short value) { return writeParameter(*this, 0x010E, value); }
  unsigned short getSideWallRight() const { return readParameter<unsigned short>(*this, 0x010F); }
  unsigned short setSideWallRight(unsigned short value) { return writeParameter(*this, 0x010F, value); }
  short getVehicleEdgeOffset() const { return readParameter<short>(*this, 0x0110); }
  unsigned short setVehicleEdgeOffset(short value) { return writeParameter(*this, 0x0110, value); }
  // The three rotation angles are signed and can describe a turn in either direction. The two door
  // opening angles after them, 0x0114 and 0x0115, are unsigned.
  short getXAxisRotationAngle() const { return readParameter<short>(*this, 0x0111); }
  unsigned short setXAxisRotationAngle(short value) { return writeParameter(*this, 0x0111, value); }
  short getYAxisRotationAngle() const { return readParameter<short>(*this, 0x0112); }
  unsigned short setYAxisRotationAngle(short value) { return writeParameter(*this, 0x0112, value); }
  short getZAxisRotationAngle() const { return readParameter<short>(*this, 0x0113); }
  unsigned short setZAxisRotationAngle(short value) { return writeParameter(*this, 0x0113, value); }
  unsigned short getDoorOpeningAngleLeft() const { return readParameter<unsigned short>(*this, 0x0114); }
  unsigned short setDoorOpeningAngleLeft(unsigned short value) {
    return writeParameter(*this, 0x0114, value);
  }
  unsigned short getDoorOpeningAngleRight() const { return readParameter<unsigned short>(*this, 0x0115); }
  unsigned short setDoorOpeningAngleRight(unsigned short value) {
    return writeParameter(*this, 0x0115, value);
  }
  // The switches from 0x0200 (adult) to 0x0205 (baggage) are separate parameters, so enabling
  // three of them takes three calls, each with its own result to check.
  bool getAdultEnable() const { return readParameter<bool>(*this, 0x0200); }
  unsigned short setAdultEnable(bool value) { return writeParameter(*this, 0x0200, value); }
  bool getChildEnable() const { return readParameter<bool>(*this, 0x0201); }
  unsigned short setChildEnable(bool value) { return writeParameter(*this, 0x0201, value); }
  bool getBikeEnable() const { return readParameter<bool>(*this, 0x0202); }
  unsigned short setBikeEnable(bool value) { return writeParameter(*this, 0x0202, value); }
  bool getBuggyEnable() const { return readParameter<bool>(*this, 0x0203); }
  unsigned short setBuggyEnable(bool value) { return writeParameter(*this, 0x0203, value); }
  bool getDogEnable() const { return readParameter<bool>(*this, 0x0204); }
  unsigned short setDogEnable(bool value) { return writeParameter(*this, 0x0204, value); }
  bool getBaggageEnable() const { return readParameter<bool>(*this, 0x0205); }
  unsigned short setBaggageEnable(bool value) { return writeParameter(*this, 0x0205, value); }
  bool getSabotageEnable() const { return readParameter<bool>(*this, 0x0300); }
  unsigned short setSabotageEnable(bool value) { return writeParameter(*this, 0x0300, value); }
  // The parameter is 64 bits wide; storing the result in a narrower integer would drop the upper
  // bits.
  uint64_t getSabotageParameter() const { return readParameter<uint64_t>(*this, 0x0301); }
  unsigned short setSabotageParameter(uint64_t value) { return writeParameter(*this, 0x0301, value); }
  unsigned char getSabotageAggregation() const { return readParameter<unsigned char>(*this, 0x0302); }
  unsigned short setSabotageAggregation(unsigned char value) { return writeParameter(*this, 0x0302, value); }
  bool getDoorDetectionEnable() const { return readParameter<bool>(*this, 0x0400); }
  unsigned short setDoorDetectionEnable(bool value) { return writeParameter(*this, 0x0400, value); }
  unsigned char getStartActivationMode() const { return readParameter<unsigned char>(*this, 0x0410); }
  unsigned short setStartActivationMode(unsigned char value) { return writeParameter(*this, 0x0410, value); }
  // The indexed accessors below do not consult this count. A caller that loops over categories
  // uses it as the limit, and one that adds or removes categories has to update it separately.
  unsigned char getCategoryCount() const { return readParameter<unsigned char>(*this, 0x0500); }
  unsigned short setCategoryCount(unsigned char value) { return writeParameter(*this, 0x0500, value); }
  // Each category has a block of 0x0010 ids, the first at 0x0510: offset 0 is this id, offset 1
  // the type, and the numbered parameters start at offset 2. For the second category these are
  // 0x0520, 0x0521 and 0x0522 onwards.
  unsigned char getCategoryId(unsigned char category) const {
    return readParameter<unsigned char>(*this, indexedId(0x0510, 0x0010, category));
  }
  unsigned short setCategoryId(unsigned char category, unsigned char value) {
    return writeParameter(*this, indexedId(0x0510, 0x0010, category), value);
  }
  CategoryType getCategoryType(unsigned char category) const {
    return readParameter<CategoryType>(*this, indexedId(0x0511, 0x0010, category));
  }
  unsigned short setCategoryType(unsigned char category, CategoryType value) {
    return writeParameter(*this, indexedId(0x0511, 0x0010, category), value);
  }
  // The inner call picks the category's block, the outer one steps through its parameters one id
  // at a time. In the third block the first parameter is 0x0512 + 2 * 0x0010 = 0x0532 and the
  // fourth is 0x0535. A block has 14 such ids, 0x0512 to 0x051F in the first, before the next
  // category begins at 0x0520.
  unsigned short getCategoryParam(unsigned char category, unsigned char param) const {
    return readParameter<unsigned short>(*this, indexedId(indexedId(0x0512, 0x0010, category), 1, param));
  }
  // Category and param have the same type, so the compiler accepts them in the wrong order. The
  // fourth parameter of the first category is 0x0515, but the first parameter of the fourth
  // category is 0x0542.
  unsigned short setCategoryParam(unsigned char category, unsigned char param, unsigned short value) {
    return writeParameter(*this, indexedId(indexedId(0x0512, 0x0010, category), 1, param), value);
  }
  // Id 0x0700 bounds the category blocks: starting at 0x0510, 31 blocks of 0x0010 ids fit below
  // it, the last at 0x06F0.
  ClassifierMode getClassifierMode() const { return readParameter<ClassifierMode>(*this, 0x0700); }
  unsigned short setClassifierMode(ClassifierMode value) { return writeParameter(*this, 0x0700, value); }
  // The four background thresholds have consecutive ids, 0x0710 to 0x0713, but named methods in
  // place of an index: Tof1, Tof2, Int1, Int2, in that order.
  unsigned short getBackgroundModelIntensityThresholdTof1() const {
    return readParameter<unsigned short>(*this, 0x0710);
  }
  unsigned short setBackgroundModelIntensityThresholdTof1(unsigned short value) {
    return writeParameter(*this, 0x0710, value);
  }
  unsigned short getBackgroundModelIntensityThresholdTof2() const {
    return readParameter<unsigned short>(*this, 0x0711);
  }
  unsigned short setBackgroundModelIntensityThresholdTof2(unsigned short value) {
    return writeParameter(*this, 0x0711, value);
  }
  unsigned short getBackgroundModelIntensityThresholdInt1() const {
    return readParameter<unsigned short>(*this, 0x0712);
  }
  unsigned short setBackgroundModelIntensityThresholdInt1(unsigned short value) {
    return writeParameter(*this, 0x0712, value);
  }
  unsigned short getBackgroundModelIntensityThresholdInt2() const {
    return readParameter<unsigned short>(*this, 0x0713);
  }
  unsigned short setBackgroundModelIntensityThresholdInt2(unsigned short value) {
    return writeParameter(*this, 0x0713, value);
  }
  // PushOptionType names none of its values, so callers convert explicitly, as in
  // PushOptionType{2}.
  PushOptionType getCountingDataPushOption() const { return readParameter<PushOptionType>(*this, 0x0800); }
  unsigned short setCountingDataPushOption(PushOptionType value) {
    return writeParameter(*this, 0x0800, value);
  }
  // Takes values up to 4294967295, where the unsigned short accessors stop at 65535. Option and
  // interval are separate parameters, so changing both takes two calls, and the result of each
  // matters.
  uint32_t getCountingDataPushInterval() const { return readParameter<uint32_t>(*this, 0x0801); }
  unsigned short setCountingDataPushInterval(uint32_t value) { return writeParameter(*this, 0x0801, value); }
  // The sign is written out because plain char is unsigned on some platforms, where -1 would read
  // as 255.
  signed char getBikePriorClass() const { return readParameter<signed char>(*this, 0x0900); }
  unsigned short setBikePriorClass(signed char value) { return writeParameter(*this, 0x0900, value); }
  // This 0x0A00 is a parameter id inside the group and only happens to equal the group's own id.
  // As with the category count, the indexed accessors after it do not consult it.
  unsigned char getThrottlingCategoryCount() const { return readParameter<unsigned char>(*this, 0x0A00); }
  unsigned short setThrottlingCategoryCount(unsigned char value) {
    return writeParameter(*this, 0x0A00, value);
  }
  // Throttling entries repeat every 0x0010 ids from 0x0A10: type at offset 0, door clearance at 1,
  // time at 2, direction at 3. The type is the same CategoryType that getCategoryType returns, so
  // values compare without a cast, but the index counts throttling entries, not categories.
  CategoryType getThrottlingCategoryType(unsigned char index) const {
    return readParameter<CategoryType>(*this, indexedId(0x0A10, 0x0010, index));
  }
  unsigned short setThrottlingCategoryType(unsigned char index, CategoryType value) {
    return writeParameter(*this, indexedId(0x0A10, 0x0010, index), value);
  }
  unsigned short getThrottlingCategoryMaxDoorClearance(unsigned char index) const {
    return readParameter<unsigned short>(*this, indexedId(0x0A11, 0x0010, index));
  }
  unsigned short setThrottlingCategoryMaxDoorClearance(unsigned char index, unsigned short value) {
    return writeParameter(*this, indexedId(0x0A11, 0x0010, index), value);
  }
  // One id covers the whole 32-bit value, so the direction follows directly at 0x0A13. In the
  // second entry the two are 0x0A22 and 0x0A23.
  uint32_t getThrottlingCategorySubSummationTime(unsigned char index) const {
    return readParameter<uint32_t>(*this, indexedId(0x0A12, 0x0010, index));
  }
  unsigned short setThrottlingCategorySubSummationTime(unsigned char index, uint32_t value) {
    return writeParameter(*this, indexedId(0x0A12, 0x0010, index), value);
  }
  // The direction is a bare unsigned char like the index, so the setter compiles with the two
  // swapped; the index comes first.
  unsigned char getThrottlingCategoryDirection(unsigned char index) const {
    return readParameter<unsigned char>(*this, indexedId(0x0A13, 0x0010, index));
  }
  unsigned short setThrottlingCategoryDirection(unsigned char index, unsigned char value) {
    return writeParameter(*this, indexedId(0x0A13, 0x0010, index), value);
  }
};

} // namespace zent::configuration
