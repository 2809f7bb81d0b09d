import { describe, expect, it } from "vitest";
import { defaultConfig } from "../config/defaults";
import { withCalendarKey } from "./calendarSettings";

describe("calendar settings writes", () => {
  it("writes the calendar settings in full with defaults and drops an emptied key", () => {
    const config = { ...defaultConfig(), calendarSettings: { enabled: true, jblankedApiKey: "k" } };
    expect(withCalendarKey(config, "minImpact", "Low").calendarSettings).toEqual({
      enabled: true,
      showOnChart: true,
      minImpact: "Low",
      countries: [],
      alertMinutesBefore: 5,
      subscribedEvents: undefined,
      jblankedApiKey: "k",
    });
    expect(withCalendarKey(config, "jblankedApiKey", "").calendarSettings).not.toHaveProperty("jblankedApiKey");
  });
});
