// The price step the panel works with: the chart's cluster price step (the symbol's
// exchange tick times the tab's tick multiplier), taken again once the tick of the
// symbol is known.

import { useEffect, useState } from "react";
import { clusterPriceStep, fetchTickSize } from "../connectors/tickSizes";
import { cleanStep } from "./ladder";

export function usePriceStep(connectorId: string, symbol: string, multiplier: number): number {
  const step = () => cleanStep(clusterPriceStep(connectorId, symbol, multiplier));
  const [value, setValue] = useState(step);
  useEffect(() => {
    let live = true;
    setValue(step());
    fetchTickSize(connectorId, symbol)
      .then(() => live && setValue(step()))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [connectorId, symbol, multiplier]); // eslint-disable-line react-hooks/exhaustive-deps
  return value;
}
