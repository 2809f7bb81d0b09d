// Each dock pane hands its element down, so that a chart tab's floating panels
// open inside the pane they belong to (or in the document body without one).

import { createContext, useContext, type RefObject } from "react";

export const PaneContainerContext = createContext<RefObject<HTMLElement | null> | null>(null);

export function usePaneContainer(): HTMLElement | null {
  return useContext(PaneContainerContext)?.current ?? null;
}
