import { afterEach, describe, expect, it, vi } from "vitest";

// The texts follow the machine's time zone: each zone's module is loaded afresh, as the
// formatters it keeps are made for the zone of the moment they were first asked for.
async function inZone(zone: string) {
  process.env.TZ = zone;
  vi.resetModules();
  return import("./date-formats");
}

const zoneOfTheRun = process.env.TZ;
afterEach(() => {
  if (zoneOfTheRun === undefined) delete process.env.TZ;
  else process.env.TZ = zoneOfTheRun;
});

const winter = new Date(Date.UTC(2025, 11, 15, 14, 5, 9));
const summer = new Date(Date.UTC(2025, 6, 1, 22, 30));

describe("date texts across time zones", () => {
  // Zones ahead and behind by whole and by odd hours, across the date line, with and
  // without summer time.
  it.each([
    ["UTC", "15 déc. 2025 à 14 h 05", "01 juill. 2025 à 22 h 30", "lundi 15 décembre 2025 à 14 h 05 min 09 s"],
    ["Europe/Paris", "15 déc. 2025 à 15 h 05", "02 juill. 2025 à 00 h 30", "lundi 15 décembre 2025 à 15 h 05 min 09 s"],
    ["America/Los_Angeles", "15 déc. 2025 à 06 h 05", "01 juill. 2025 à 15 h 30", "lundi 15 décembre 2025 à 06 h 05 min 09 s"],
    ["Asia/Kolkata", "15 déc. 2025 à 19 h 35", "02 juill. 2025 à 04 h 00", "lundi 15 décembre 2025 à 19 h 35 min 09 s"],
    ["Pacific/Chatham", "16 déc. 2025 à 03 h 50", "02 juill. 2025 à 11 h 15", "mardi 16 décembre 2025 à 03 h 50 min 09 s"],
    ["Pacific/Kiritimati", "16 déc. 2025 à 04 h 05", "02 juill. 2025 à 12 h 30", "mardi 16 décembre 2025 à 04 h 05 min 09 s"],
    ["Pacific/Pago_Pago", "15 déc. 2025 à 03 h 05", "01 juill. 2025 à 11 h 30", "lundi 15 décembre 2025 à 03 h 05 min 09 s"],
  ])("in %s the last save reads %j, %j in summer, and in full %j", async (zone, winterText, summerText, tooltip) => {
    const { lastSaveText, lastSaveTooltip } = await inZone(zone);
    expect(lastSaveText(winter)).toBe(winterText);
    expect(lastSaveText(summer)).toBe(summerText);
    expect(lastSaveTooltip(winter)).toBe(tooltip);
  });

  // An hour apart in UTC: the same day in some zones, either side of midnight in others.
  it.each([
    ["UTC", "10 h 00"],
    ["America/Los_Angeles", "02 h 00"],
    ["Asia/Kolkata", "15 h 30"],
    ["Pacific/Chatham", "15 déc."],
    ["Pacific/Pago_Pago", "14 déc."],
  ])("in %s a recent row an hour old reads %j", async (zone, text) => {
    const { shortDate } = await inZone(zone);
    expect(shortDate(new Date(Date.UTC(2025, 11, 15, 10)), new Date(Date.UTC(2025, 11, 15, 11)))).toBe(text);
  });
});
